/*
 * Writes one mark per result and counts the marks on the current line in column_, which each
 * handler that starts a new line sets back to 0. run_started must come first to store the test
 * count that the closing sections compare with the results.
 */
#include "reporters/terse_reporter.hpp"

#include <string>

#include "reporters/report_text.hpp"

namespace harness::internal {
namespace {

std::string mark(Verdict verdict, bool color) {
  using report_text::painted;
  switch (verdict) {
    case Verdict::passed: return painted(".", report_text::kGreen, color);
    case Verdict::failed: return painted("F", report_text::kRed, color);
    case Verdict::ignored: return painted("i", report_text::kYellow, color);
  }
  return "?";
}

}  // namespace

void TerseReporter::run_started(const RunStart& start) {
  test_count_ = start.test_count;
  out_.write(report_text::opening_lines(start));
}

void TerseReporter::test_finished(const TestResult& result) {
  std::string text = mark(result.verdict, style_.color);
  // Marks are counted, not bytes, so colour codes do not shorten a line. The 80th mark brings its
  // own line break and resets the count.
  if (++column_ == kLineWidth) {
    text += '\n';
    column_ = 0;
  }
  out_.write(text);
}

// The notice needs a line of its own; the marks go on below it.
void TerseReporter::test_running_long(const LongRunningNotice& notice) {
  std::string text = column_ > 0 ? "\n" : "";
  text += report_text::long_running_line(notice);
  column_ = 0;
  out_.write(text);
}

void TerseReporter::run_finished(const RunSummary& summary) {
  // After exactly 80 marks the column is already 0, so no second break is added.
  std::string text = column_ > 0 ? "\n" : "";
  column_ = 0;
  text += report_text::closing_sections(summary, style_, test_count_);
  out_.write(text);
}

}  // namespace harness::internal
