// The failure report a test's thread writes when the test fails: a blank
// line, the thread line naming the thread (which bears the test's name), its
// thread number and the failure's location, the failure text, then either the
// backtrace recorded at the failure or, when it is the failure that gets it,
// the backtrace hint (backtrace_hint.hpp).
//
// It is written with write_to_error_stream, so it lands in the test's
// captured output when capture is on and on the console otherwise.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "service/fatal/source_location.hpp"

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

// "PATH:LINE:COLUMN", as reports show where a failure happened.
std::string location_text(const service::SourceLocation& location);

// The report's text; `first_failure` adds the backtrace hint when no
// backtrace was recorded but one is available.
std::string format_failure_report(const FailureReport& report, unsigned long thread_number,
                                  bool first_failure);

// The report's text up to the failure text, for a failure whose place is
// `location` ("PATH:LINE:COLUMN", empty when unknown): what a report made
// again from a failure's text and place holds, without its backtrace.
std::string format_failure_lines(std::string_view thread_name, unsigned long thread_number,
                                 std::string_view location, std::string_view text);

// The report's text for the calling thread: its thread number, and the
// backtrace hint when it is the report that gets it.
std::string failure_report_of_this_thread(const FailureReport& report);

// Formats the report for the calling thread and writes it.
void write_failure_report(const FailureReport& report);

}  // namespace harness::internal
