// What the run tells its reporters besides each TestResult: that it starts
// (RunStart) and that a test runs long (LongRunningNotice), and how every
// report is dressed whatever its format (ReportStyle). Plain values, made by
// the runner and the command line, read by the reporters
// (reporters/reporter.hpp) on the main thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "service/harness/descriptor.hpp"

namespace harness::internal {

struct RunStart {
  std::size_t test_count = 0;
  // With one, tests run one after another and a line can start before its
  // test does.
  std::size_t worker_threads = 1;
  std::optional<std::uint64_t> shuffle_seed;  // set when the order is shuffled
};

// A test has been running for longer than `threshold`.
struct LongRunningNotice {
  const TestDescriptor* test = nullptr;
  std::chrono::nanoseconds threshold{0};
};

// How a report is dressed, whatever its format.
struct ReportStyle {
  bool color = false;        // colour the result words
  bool show_output = false;  // show captured output of passed tests
  // Each test's time is shown, marked as its TestResult::time_class says.
  bool report_time = false;
};

}  // namespace harness::internal
