// The results a run produces: one TestResult per reported test, and the
// RunSummary that closes the run. Plain values: the verdict
// (outcome/verdict.hpp) makes each TestResult, the runner counts them, the
// reporters only read them.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/time_class.hpp"
#include "service/harness/descriptor.hpp"

namespace harness::internal {

enum class Verdict { passed, failed, ignored };

struct TestResult {
  const TestDescriptor* test = nullptr;
  Verdict verdict = Verdict::passed;
  // For failed tests: the failure text (of the check, the fatal error, the
  // uncaught exception, or the text the run function returned).
  std::string failure_message;
  // Where it failed ("PATH:LINE:COLUMN", relative to the repository root),
  // when the failure knows; else empty.
  std::string failure_location;
  // What the test wrote to the captured streams, its failure report included;
  // empty when capture is off.
  std::string captured_output;
  // With capture off, the notes the harness adds after the test's output
  // (how its process ended, its time limit); reporters write them to
  // standard error, where that output went.
  std::string uncaptured_notes;
  // For a test that skipped itself as it ran (SKIP): the reason it gave,
  // empty when none.
  std::string skip_reason;
  std::chrono::nanoseconds duration{0};  // zero for tests ignored without running
  // The duration against its kind's limits, when limits are in force (with
  // --report-time or --ensure-time); `within` otherwise, and for tests that
  // did not run.
  TimeClass time_class = TimeClass::within;
};

// The message an ignored test is reported with: the reason its body gave
// when it skipped itself, else its registry entry's; absent when neither
// gives one.
inline std::optional<std::string_view> ignore_message(const TestResult& result) {
  if (!result.skip_reason.empty()) return result.skip_reason;
  return result.test->ignore_message;
}

struct RunSummary {
  std::size_t passed = 0;
  std::size_t failed = 0;
  std::size_t ignored = 0;
  std::size_t measured = 0;
  std::size_t filtered_out = 0;
  std::chrono::nanoseconds elapsed{0};
  // In the order the results came in.
  std::vector<TestResult> failures;
  std::vector<TestResult> successes;

  [[nodiscard]] bool all_passed() const { return failed == 0; }
};

}  // namespace harness::internal
