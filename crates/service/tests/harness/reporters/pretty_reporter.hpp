// The default report: a "running N tests" line, one "test NAME ... RESULT"
// line per test, the successes section (when asked for), the failures
// section and the summary line.
//
// With one worker thread "test NAME ... " is written as the test starts and
// the result word completes the line; with more, each line is written whole
// as its test finishes. Result words are coloured when `color` is set.
#pragma once

#include <cstddef>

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
  std::size_t test_count_ = 0;
};

// Pieces that the terse format shares.
namespace report_text {
inline constexpr std::string_view kGreen = "\x1b[32m";
inline constexpr std::string_view kRed = "\x1b[31m";
inline constexpr std::string_view kYellow = "\x1b[33m";
// `word` wrapped in `color_code` and a reset when `color` is set.
std::string painted(std::string_view word, std::string_view color_code, bool color);
// "ok", "FAILED" or "ignored"/"ignored, MESSAGE", coloured when asked.
std::string result_word(const TestResult& result, bool color);
// The successes or failures section: `heading` is "successes" or "failures".
std::string results_section(const std::vector<TestResult>& results, std::string_view heading);
// "\ntest result: ok. 8 passed; ... finished in 0.01s\n\n"
std::string summary_line(const RunSummary& summary, bool color);
// "\nrunning 8 tests\n"
std::string running_line(const RunStart& start);
// For a shuffled run, the line that tells its seed and how to repeat it.
std::string shuffle_note(const RunStart& start);
// " <0.002s>" with the time limit it passed, when times are reported.
std::string time_note(const TestResult& result, const ReportStyle& style);
// Successes (when shown), failures (when any), a note on tests that were not
// started when fewer than `test_count` were reported, and the summary line.
std::string closing_sections(const RunSummary& summary, const ReportStyle& style,
                             std::size_t test_count);
}  // namespace report_text

}  // namespace harness
