// The --logfile log: one line per reported test, "ok NAME", "failed NAME" or
// "ignored NAME", in the order results came in.
//
// FanOutReporter passes every event to several reporters in turn, so the
// log is written beside the console report.
#pragma once

#include <vector>

#include "harness/console_output.hpp"
#include "harness/reporter.hpp"

namespace harness {

class LogReporter final : public Reporter {
 public:
  explicit LogReporter(OutputSink& out) : out_(out) {}

  void run_started(const RunStart&) override {}
  void test_started(const TestDescriptor&) override {}
  void test_finished(const TestResult& result) override;
  void test_running_long(const TestDescriptor&) override {}
  void run_finished(const RunSummary&) override {}

 private:
  OutputSink& out_;
};

class FanOutReporter final : public Reporter {
 public:
  // REQUIRES: every reporter outlives this one.
  explicit FanOutReporter(std::vector<Reporter*> reporters) : reporters_(std::move(reporters)) {}

  void run_started(const RunStart& start) override;
  void test_started(const TestDescriptor& test) override;
  void test_finished(const TestResult& result) override;
  void test_running_long(const TestDescriptor& test) override;
  void run_finished(const RunSummary& summary) override;

 private:
  std::vector<Reporter*> reporters_;
};

}  // namespace harness
