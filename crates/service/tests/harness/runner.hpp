// The runner: starts the selected tests in order, each on a thread of its own
// named after the test, keeps at most `worker_threads` of them running, and
// hands every result to the reporter from the calling (main) thread as it
// comes in.
//
// With more than one worker, a test still running after `long_running_after`
// is announced once through Reporter::test_running_long. `stop_requested` is
// asked after every report; once it answers true (the report can no longer be
// written), no further test starts, the running ones are waited for, and the
// run ends without its closing report.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>

#include "harness/reporter.hpp"
#include "harness/selection.hpp"
#include "harness/test_result.hpp"

namespace harness {

struct RunSettings {
  std::size_t worker_threads = 1;  // REQUIRES: >= 1
  bool capture = true;
  bool fail_fast = false;  // start no test after the first failure
  std::chrono::nanoseconds long_running_after = std::chrono::seconds(60);
  // When set, sees each result before it is counted and reported, and may
  // change its verdict (a test over its time limit fails with --ensure-time).
  std::function<void(TestResult&)> review;
};

// The summary of the run; also passed to Reporter::run_finished unless the
// run was stopped.
RunSummary run_tests(const Selection& selection, const RunSettings& settings, Reporter& reporter,
                     const std::function<bool()>& stop_requested);

}  // namespace harness
