// The default report: a "running N tests" line, one "test NAME ... RESULT"
// line per test, the successes section (when asked for), the failures
// section and the summary line.
//
// With one worker thread "test NAME ... " is written as the test starts and
// the result word completes the line; with more, each line is written whole
// as its test finishes. Result words are coloured when `color` is set.
#pragma once

#include "reporters/text_reporter.hpp"

namespace harness::internal {

class PrettyReporter final : public TextReporter {
 public:
  PrettyReporter(OutputSink& out, const ReportStyle& style) : TextReporter(out, style) {}

  void test_started(const TestDescriptor& test) override;
  void test_finished(const TestResult& result) override;

 private:
  // One worker: lines start with their tests.
  [[nodiscard]] bool serial() const { return run_start().worker_threads == 1; }
};

}  // namespace harness::internal
