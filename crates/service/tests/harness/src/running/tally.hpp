// The run's summary as its results come in: the counts, the failures, and
// the passed tests when their output will be shown (only the successes
// section reads them); the buffers of the rest go back to the executor for
// later tests.
//
// Used from the main thread only.
#pragma once

#include <cstddef>

#include "model/test_result.hpp"
#include "reporters/reporter.hpp"
#include "running/test_executor.hpp"

namespace harness::internal {

class Tally {
 public:
  // REQUIRES: `executor` outlives the tally.
  Tally(std::size_t filtered_out, bool keep_passed_output, TestExecutor& executor);

  // Counts `result`, has `reporter` report it, then keeps it.
  void record(TestResult result, Reporter& reporter);

  [[nodiscard]] RunSummary& summary() { return summary_; }

 private:
  bool keep_passed_output_;
  TestExecutor& executor_;
  RunSummary summary_;
};

}  // namespace harness::internal
