// The default report: a "running N tests" line, one "test NAME ... RESULT"
// line per test, the successes section (when asked for), the failures
// section and the summary line.
//
// With one worker thread "test NAME ... " is written as the test starts and
// the result word completes the line; with more, each line is written whole
// as its test finishes. Result words are coloured when `color` is set.
#pragma once

#include <cstddef>

#include "reporters/console_output.hpp"
#include "reporters/reporter.hpp"

namespace harness::internal {

class PrettyReporter final : public Reporter {
 public:
  PrettyReporter(OutputSink& out, ReportStyle style) : out_(out), style_(style) {}

  void run_started(const RunStart& start) override;
  void test_started(const TestDescriptor& test) override;
  void test_finished(const TestResult& result) override;
  void test_running_long(const LongRunningNotice& notice) override;
  void run_finished(const RunSummary& summary) override;

 private:
  OutputSink& out_;
  ReportStyle style_;
  std::size_t test_count_ = 0;
  bool serial_ = false;  // one worker: lines start with their tests
};

}  // namespace harness::internal
