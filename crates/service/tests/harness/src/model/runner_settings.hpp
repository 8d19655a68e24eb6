// RunnerSettings: how the runner runs a selection (running/runner.hpp), as
// the command line resolves it (command_line/resolve.hpp): how many tests at
// once, capture, fail-fast, the time limits it enforces, when a test counts
// as long-running, and how long a refused start is tried again. A plain
// value, copied into the run's configuration and read by the runner.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>

#include "model/time_limits.hpp"

namespace harness::internal {

// How long a run waits for the system to give a test the thread or process
// it refused, once no other test is left whose end could free one: tries
// again after pauses growing from `first_pause` to `longest_pause`, for
// `patience` in all (running/start_patience.hpp keeps the time).
struct StartPatiencePolicy {
  std::chrono::steady_clock::duration patience = std::chrono::seconds(10);
  std::chrono::steady_clock::duration first_pause = std::chrono::milliseconds(1);
  std::chrono::steady_clock::duration longest_pause = std::chrono::milliseconds(100);
};

struct RunnerSettings {
  std::size_t worker_threads = 1;  // REQUIRES: >= 1
  bool capture = true;
  bool fail_fast = false;  // start no test after the first failure
  // Whether the summary keeps what passed tests wrote (for --show-output);
  // otherwise it is dropped once the test is reported.
  bool keep_passed_output = true;
  // Set with --ensure-time: a passed test over its kind's critical limit
  // fails (outcome/verdict.hpp).
  std::optional<TimeLimits> enforced_time_limits;
  // Set with --report-time: the limits each test's time is classed against
  // for the report (TestResult::time_class); the enforced ones when set
  // take their place.
  std::optional<TimeLimits> reported_time_limits;
  std::chrono::nanoseconds long_running_after = std::chrono::seconds(60);
  StartPatiencePolicy start_patience;
};

}  // namespace harness::internal
