// Reporter: the narrow interface between a run and one report format.
//
// The runner calls it from the main thread only, in this order: run_started
// once; for each test, test_started (for ignored tests too) and later
// test_finished, possibly test_running_long in between; run_finished once.
// A reporter writes whole pieces to its OutputSink and keeps no other state
// that the runner relies on. Reporters live in reporters/, one per format.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "command_line/time_limits.hpp"
#include "harness/descriptor.hpp"
#include "running/test_result.hpp"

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
  // Set when each test's time is to be reported, with the limits that mark
  // it as a warning or as critical.
  std::optional<TimeLimits> report_time;
};

// Every handler does nothing unless a format overrides it, so that a format
// names only the events it shows.
class Reporter {
 public:
  virtual ~Reporter() = default;
  virtual void run_started(const RunStart&) {}
  virtual void test_started(const TestDescriptor&) {}
  virtual void test_finished(const TestResult&) {}
  virtual void test_running_long(const LongRunningNotice&) {}
  virtual void run_finished(const RunSummary&) {}
};

}  // namespace harness::internal
