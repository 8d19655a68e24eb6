#include "harness/list.hpp"

#include <string>

namespace harness {
namespace {

std::string counted(std::size_t count, std::string_view singular) {
  std::string text = std::to_string(count) + " " + std::string(singular);
  if (count != 1) text += 's';
  return text;
}

}  // namespace

void write_test_list(const Selection& selection, OutputSink& out) {
  std::string text;
  for (const SelectedTest& selected : selection.tests) {
    text += selected.test->name;
    text += ": test\n";
  }
  if (!selection.tests.empty()) text += '\n';
  // The registry holds tests only; benchmarks are always counted as none.
  text += counted(selection.tests.size(), "test") + ", " + counted(0, "benchmark") + '\n';
  out.write(text);
}

}  // namespace harness
