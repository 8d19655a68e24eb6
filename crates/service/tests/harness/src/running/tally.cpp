#include "running/tally.hpp"

namespace harness::internal {

Tally::Tally(std::size_t filtered_out, bool keep_passed_output, TestExecutor& executor)
    : keep_passed_output_(keep_passed_output), executor_(executor) {
  summary_.filtered_out = filtered_out;
}

void Tally::record(TestResult result, Reporter& reporter) {
  switch (result.verdict) {
    case Verdict::passed: ++summary_.passed; break;
    case Verdict::failed: ++summary_.failed; break;
    case Verdict::ignored: ++summary_.ignored; break;
  }
  reporter.test_finished(result);
  if (result.verdict == Verdict::failed) {
    summary_.failures.push_back(std::move(result));
  } else if (result.verdict == Verdict::passed) {
    // Kept only to be shown: a large suite's results would otherwise fill
    // memory, page after fresh page, as the main thread reports.
    if (keep_passed_output_) {
      summary_.successes.push_back(std::move(result));
    } else {
      executor_.reuse_output_buffer(std::move(result.captured_output));
    }
  }
}

}  // namespace harness::internal
