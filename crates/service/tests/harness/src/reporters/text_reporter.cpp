/*
 * Writes the shared events, putting the break that closes an open line into the same write as the
 * text after it.
 */
#include "reporters/text_reporter.hpp"

#include "reporters/report_text.hpp"

namespace harness::internal {

void TextReporter::run_started(const RunStart& start) {
  // Kept for run_finished(), which passes test_count to the closing sections.
  start_ = start;
  write(report_text::opening_lines(start));
}

void TextReporter::test_running_long(const LongRunningNotice& notice) {
  write(close_open_line() + report_text::long_running_line(notice));
}

void TextReporter::run_finished(const RunSummary& summary) {
  write(close_open_line() + report_text::closing_sections(summary, style(), start_.test_count));
}

}  // namespace harness::internal
