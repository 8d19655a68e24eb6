// The verdict of a test: the one place where what an executor reported
// (test_end.hpp) becomes the result that is counted and reported.
//
//   - A test stopped at its time limit fails as over it, with a note that it
//     was stopped.
//   - A test whose process did not exit cleanly with its record fails with
//     a note on how the process ended:
//       note: the test's process was killed by signal 11 (SIGSEGV: segmentation fault)
//       note: the test's process exited with status 3 before the test finished
//   - Otherwise the body's own result counts: passed, failed, or ignored
//     with the reason it gave when it skipped itself; the first failure of
//     the run whose report held back the backtrace hint gets it as a note.
//   - With time limits enforced, a passed test over its kind's critical
//     limit fails (enforce_time_limit).
//   - With limits in force (enforced, else reported), the test's time is
//     classed against them once, here, as TestResult::time_class: the
//     reporters show that class and never classify a time themselves.
//
// Notes follow the test's output: in its captured output, or with capture
// off in TestResult::uncaptured_notes, which reporters write where the
// test's own output went, to standard error.
//
// Threading: decide() may run on several threads at once.
#pragma once

#include <optional>
#include <string>

#include "model/test_result.hpp"
#include "model/time_limits.hpp"
#include "outcome/backtrace_hint.hpp"
#include "outcome/test_end.hpp"

namespace harness::internal {

struct VerdictRules {
  bool capture = true;
  // Set with --ensure-time.
  std::optional<TimeLimits> enforced_time_limits{};
  // Set with --report-time: what each test's time is classed against when
  // no limits are enforced.
  std::optional<TimeLimits> reported_time_limits{};
};

// The verdicts of one run; the backtrace hint belongs to its first failure
// that wants it.
class Verdicts {
 public:
  explicit Verdicts(const VerdictRules& rules) : rules_(rules) {}

  // Should memory run out while a time-limit message is made, the test
  // fails without it.
  TestResult decide(TestEnd&& end);

  // A test that could not be started, failed with the system's reason.
  [[nodiscard]] static TestResult not_started(const TestDescriptor& test, std::string reason);

 private:
  void from_process_end(const TestEnd& end, TestResult& result) const;
  void stopped_at_limit(TestResult& result) const;
  void note(TestResult& result, std::string_view text) const;
  [[nodiscard]] const TimeLimits* limits_in_force() const;

  VerdictRules rules_;
  BacktraceHintClaim hint_;
};

// The time-limit rule: a passed test that ran over the critical limit of its
// kind fails, with a message naming both times, also as a note after its
// output (captured, or in uncaptured_notes with `capture` off).
void enforce_time_limit(TestResult& result, const TimeLimits& limits, bool capture);

}  // namespace harness::internal
