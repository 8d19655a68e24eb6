// FanOutReporter: passes every event to several reporters in turn, so that
// for example the log file is written beside the console report.
#pragma once

#include <vector>

#include "reporters/reporter.hpp"

namespace harness::internal {

class FanOutReporter final : public Reporter {
 public:
  // REQUIRES: every reporter outlives this one.
  explicit FanOutReporter(std::vector<Reporter*> reporters) : reporters_(std::move(reporters)) {}

  void run_started(const RunStart& start) override;
  void test_started(const TestDescriptor& test) override;
  void test_finished(const TestResult& result) override;
  void test_running_long(const LongRunningNotice& notice) override;
  void run_finished(const RunSummary& summary) override;

 private:
  std::vector<Reporter*> reporters_;
};

}  // namespace harness::internal
