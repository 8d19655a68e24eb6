// The terse report: the "running N tests" line, then one character per test
// as it finishes ('.' passed, 'F' failed, 'i' ignored), a line break every
// 80 characters and after the last, then the same closing sections as the
// pretty report (successes when asked for, failures, summary).
#pragma once

#include <cstddef>

#include "reporters/console_output.hpp"
#include "reporters/reporter.hpp"

namespace harness::internal {

class TerseReporter final : public Reporter {
 public:
  TerseReporter(OutputSink& out, ReportStyle style) : out_(out), style_(style) {}

  void run_started(const RunStart& start) override;
  void test_finished(const TestResult& result) override;
  void test_running_long(const LongRunningNotice& notice) override;
  void run_finished(const RunSummary& summary) override;

 private:
  static constexpr std::size_t kLineWidth = 80;

  OutputSink& out_;
  ReportStyle style_;
  std::size_t column_ = 0;  // characters on the current line
  std::size_t test_count_ = 0;
};

}  // namespace harness::internal
