// The default report: a "running N tests" line, one "test NAME ... RESULT"
// line per test, the successes section (when asked for), the failures
// section and the summary line.
//
// With one worker thread "test NAME ... " is written as the test starts and
// the result word completes the line; with more, each line is written whole
// as its test finishes. Result words are coloured when `color` is set.
#pragma once

#include "harness/console_output.hpp"
#include "harness/reporter.hpp"

namespace harness {

class PrettyReporter final : public Reporter {
 public:
  PrettyReporter(OutputSink& out, ReportStyle style) : out_(out), style_(style) {}

  void run_started(const RunStart& start) override;
  void test_started(const TestDescriptor& test) override;
  void test_finished(const TestResult& result) override;
  void test_running_long(const TestDescriptor& test) override;
  void run_finished(const RunSummary& summary) override;

 private:
  OutputSink& out_;
  ReportStyle style_;
};

// Pieces that the terse format shares.
namespace report_text {
// "ok", "FAILED" or "ignored"/"ignored, MESSAGE", coloured when asked.
std::string result_word(const TestResult& result, bool color);
// The successes or failures section: `heading` is "successes" or "failures".
std::string results_section(const std::vector<TestResult>& results, std::string_view heading);
// "\ntest result: ok. 8 passed; ... finished in 0.01s\n\n"
std::string summary_line(const RunSummary& summary, bool color);
// "\nrunning 8 tests\n"
std::string running_line(const RunStart& start);
}  // namespace report_text

}  // namespace harness
