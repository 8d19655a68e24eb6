/*
 * Writes each event to the sink as it arrives, with wording from report_text. run_started must
 * come first, since it stores the test count for the closing note and decides which later handler
 * writes the "test NAME ... " prefix.
 */
#include "reporters/pretty_reporter.hpp"

#include <string>

#include "reporters/report_text.hpp"

namespace harness::internal {

void PrettyReporter::run_started(const RunStart& start) {
  test_count_ = start.test_count;
  serial_ = start.worker_threads == 1;
  out_.write(report_text::opening_lines(start));
}

void PrettyReporter::test_started(const TestDescriptor& test) {
  if (serial_) out_.write("test " + std::string(test.name) + " ... ");
}

void PrettyReporter::test_finished(const TestResult& result) {
  std::string line;
  // Results of parallel tests can arrive in another order than their starts, so the prefix waits
  // for its result.
  if (!serial_) line = "test " + std::string(result.test->name) + " ... ";
  line += report_text::result_word(result, style_.color);
  line += report_text::time_note(result, style_);
  line += '\n';
  out_.write(line);
}

void PrettyReporter::test_running_long(const LongRunningNotice& notice) {
  out_.write(report_text::long_running_line(notice));
}

void PrettyReporter::run_finished(const RunSummary& summary) {
  out_.write(report_text::closing_sections(summary, style_, test_count_));
}

}  // namespace harness::internal
