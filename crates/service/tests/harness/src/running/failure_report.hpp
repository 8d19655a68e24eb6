// The failure report a test's thread writes when the test fails: a blank
// line, the thread line naming the thread (which bears the test's name), its
// thread number and the failure's location, the failure text, then either the
// backtrace recorded at the failure or, for the first failure of the process
// that has one to offer, a hint on how to get one.
//
// It is written to std::cerr, so it lands in the test's captured output when
// capture is on and on the console otherwise.
//
// The hint belongs to the first shown failure of a whole run. A process that
// runs one test for a parent (test_child.hpp) holds it back instead: its
// reports never carry it, and the parent, which sees every test's end, gives
// it to the first failure that would have carried it.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <string_view>

#include "fatal/source_location.hpp"

namespace harness::internal {

struct FailureReport {
  std::string_view thread_name;
  std::optional<service::SourceLocation> location;  // absent when unknown
  std::string_view text;
  std::string_view backtrace;  // empty when none was recorded
  // Whether this failure may carry the backtrace hint: setting the variable
  // would show a backtrace for it, and its report will be shown.
  bool offer_backtrace_hint = false;
};

// The report's text; `first_failure` adds the backtrace hint when no
// backtrace was recorded but one is available.
std::string format_failure_report(const FailureReport& report, unsigned long thread_number,
                                  bool first_failure);

// Formats the report for the calling thread and writes it with
// write_to_error_stream.
void write_failure_report(const FailureReport& report);

// "note: set SERVICE_BACKTRACE=1 in the environment to show a backtrace of
// the failure\n".
std::string backtrace_hint();

// From now on, reports in this process carry no hint; backtrace_hint_held_back()
// tells whether a report since would have carried it, had it been the first.
void hold_back_backtrace_hint();
[[nodiscard]] bool backtrace_hint_held_back();

// True for the first call of all that a run makes, which then owns the hint.
class BacktraceHintClaim {
 public:
  [[nodiscard]] bool claim() { return !given_.exchange(true, std::memory_order_relaxed); }

 private:
  std::atomic<bool> given_{false};
};

// Writes `text` where std::cerr writes for the calling thread (its test's
// capture buffer, or the console), through a stream of its own: a test that
// left std::cerr failed or with odd flags must not cost the harness's text.
void write_to_error_stream(std::string_view text);

}  // namespace harness::internal
