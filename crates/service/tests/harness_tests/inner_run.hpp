// Runs of small registries made in a test, on test threads of this process
// as the entry makes them, for the tests of the harness's parts: each inner
// test a descriptor with a run function of its own, its results read from a
// reporter that records every event.
//
// An inner test's thread is one that the outer test started: what the inner
// test writes and fails with is the inner test's, and the outer test sees it
// only in the results.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "in_process/in_process_executor.hpp"
#include "running/runner.hpp"
#include "service/harness/descriptor.hpp"

namespace inner_run {

// Records the runner's events as text, one line each.
class RecordingReporter final : public harness::internal::Reporter {
 public:
  std::vector<std::string> events;
  std::vector<harness::internal::TestResult> results;
  std::function<void(const harness::internal::LongRunningNotice&)> on_long_running =
      [](const auto&) {};

  void run_started(const harness::internal::RunStart& start) override {
    events.push_back("run " + std::to_string(start.test_count));
  }
  void test_started(const harness::TestDescriptor& test) override {
    events.push_back("start " + std::string(test.name));
  }
  void test_finished(const harness::internal::TestResult& result) override {
    events.push_back("finish " + std::string(result.test->name));
    results.push_back(result);
  }
  void test_running_long(const harness::internal::LongRunningNotice& notice) override {
    events.push_back("long " + std::string(notice.test->name));
    on_long_running(notice);
  }
  void run_finished(const harness::internal::RunSummary& summary) override {
    events.push_back("end " + std::to_string(summary.passed) + "/" +
                     std::to_string(summary.failed));
  }
};

inline harness::TestDescriptor inner_test(std::string_view name, harness::RunFunction run) {
  harness::TestDescriptor test;
  test.name = name;
  test.run = run;
  return test;
}

inline harness::internal::Selection select_all(std::span<const harness::TestDescriptor> tests) {
  harness::internal::Selection selection;
  for (const auto& test : tests) selection.tests.push_back({&test, false});
  return selection;
}

inline harness::internal::RunnerSettings with_workers(std::size_t workers) {
  harness::internal::RunnerSettings settings;
  settings.worker_threads = workers;
  return settings;
}

// A run of `selection` on test threads in this process, as the entry makes one.
inline harness::internal::RunSummary run_in_process(
    const harness::internal::Selection& selection,
    const harness::internal::RunnerSettings& settings, harness::internal::Reporter& reporter,
    const std::function<bool()>& stop) {
  harness::internal::InProcessExecutor executor(settings.capture, settings.worker_threads,
                                                selection.tests.size());
  return harness::internal::run_tests(selection, settings, executor, reporter, stop);
}

inline harness::internal::RunSummary run_inner(
    const harness::internal::Selection& selection,
    const harness::internal::RunnerSettings& settings, RecordingReporter& reporter,
    const std::function<bool()>& stop = [] { return false; }) {
  return run_in_process(selection, settings, reporter, stop);
}

}  // namespace inner_run
