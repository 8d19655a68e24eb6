/*
 * Writes the line for each test, in two parts or whole, depending on `serial()`.
 */
#include "reporters/pretty_reporter.hpp"

#include <string>

#include "reporters/report_text.hpp"

namespace harness::internal {

void PrettyReporter::test_started(const TestDescriptor& test) {
  // Left without a line break; `test_finished` must make the same choice, or the name would appear
  // twice or not at all.
  if (serial()) write("test " + std::string(test.name) + " ... ");
}

void PrettyReporter::test_finished(const TestResult& result) {
  std::string line;
  if (!serial()) line = "test " + std::string(result.test->name) + " ... ";
  line += report_text::result_word(result, style().color);
  line += report_text::time_note(result, style());
  line += '\n';
  write(line);
}

}  // namespace harness::internal
