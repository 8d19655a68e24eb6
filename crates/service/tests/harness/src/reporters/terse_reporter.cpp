/*
 * Turns each finished test into one mark and counts the marks on the line, so the base class knows
 * whether a line needs closing.
 */
#include "reporters/terse_reporter.hpp"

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

void TerseReporter::test_finished(const TestResult& result) {
  std::string text = mark(result.verdict, style().color);
  // The 80th mark brings its own break and resets the count, so close_open_line() adds no second
  // one.
  if (++column_ == kLineWidth) {
    text += '\n';
    column_ = 0;
  }
  write(text);
}

std::string TerseReporter::close_open_line() {
  const bool open = column_ > 0;
  column_ = 0;
  return open ? "\n" : "";
}

}  // namespace harness::internal
