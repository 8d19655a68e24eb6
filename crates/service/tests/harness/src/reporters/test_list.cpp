/*
 * Builds the whole listing as one string, plain or JSON, and hands it to the sink in a single
 * write.
 */
#include "reporters/test_list.hpp"

#include <string>

#include "model/test_kinds.hpp"
#include "reporters/json_object.hpp"
#include "text/numbers.hpp"

namespace harness::internal {
namespace {

std::string plain_list(const Selection& selection) {
  std::string text;
  for (const SelectedTest& selected : selection.tests) {
    text += selected.test->name;
    text += ": test\n";
  }
  // With no tests selected the counts line stands alone, without a blank line above it.
  if (!selection.tests.empty()) text += '\n';
  // The registry holds tests only; benchmarks are always counted as none.
  text += counted(selection.tests.size(), "test") + ", " + counted(0, "benchmark") + '\n';
  return text;
}

std::string json_list(const Selection& selection) {
  std::string text;
  for (const SelectedTest& selected : selection.tests) {
    const TestDescriptor& test = *selected.test;
    JsonObject entry;
    entry.text("event", "listed")
        .text("name", test.name)
        .text("kind", kind_name(test.kind))
        .boolean("ignored", test.ignored);
    // The chain breaks off here because the key is left out when there is no message; adding it
    // now keeps it between "ignored" and "source_path".
    if (test.ignore_message) entry.text("ignore_message", *test.ignore_message);
    entry.text("source_path", test.source_path)
        .number("start_line", test.start_line)
        .number("start_column", test.start_column)
        .number("end_line", test.end_line)
        .number("end_column", test.end_column);
    text += entry.line();
  }
  // An empty selection gives an empty string, since this form has no counts line.
  return text;
}

}  // namespace

void write_test_list(const Selection& selection, const ReportFormat& format, OutputSink& out) {
  out.write(format.list == ListForm::json ? json_list(selection) : plain_list(selection));
}

}  // namespace harness::internal
