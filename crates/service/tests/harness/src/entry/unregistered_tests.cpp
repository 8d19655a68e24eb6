#include "entry/unregistered_tests.hpp"

#include <algorithm>
#include <tuple>

#include "text/numbers.hpp"
#include "text/utf8.hpp"

namespace harness::internal {
namespace {

bool stands_for(const TestDescriptor& entry, const TestDefinition& definition) {
  if (entry.name.data() == definition.name.data() && entry.name.size() == definition.name.size()) {
    return true;
  }
  return entry.name == definition.name && entry.source_path == definition.source_path &&
         entry.start_line == definition.line;
}

bool is_registered(const TestDefinition& definition, Registry registry) {
  // A registry in order finds its entry at once; one out of order (which
  // only a suite without the order check can hand over) or an entry made
  // by hand is found by looking at every entry.
  const auto at = std::lower_bound(
      registry.begin(), registry.end(), definition.name,
      [](const TestDescriptor& entry, std::string_view name) { return entry.name < name; });
  if (at != registry.end() && stands_for(*at, definition)) return true;
  return std::any_of(registry.begin(), registry.end(),
                     [&](const TestDescriptor& entry) { return stands_for(entry, definition); });
}

}  // namespace

std::vector<const TestDefinition*> unregistered_tests(TestDefinitions defined, Registry registry) {
  std::vector<const TestDefinition*> missing;
  for (const TestDefinition* definition : defined) {
    if (!is_registered(*definition, registry)) missing.push_back(definition);
  }
  // The linker's order depends on how the executable was linked.
  std::sort(missing.begin(), missing.end(), [](const TestDefinition* a, const TestDefinition* b) {
    return std::tie(a->source_path, a->line, a->name) < std::tie(b->source_path, b->line, b->name);
  });
  return missing;
}

std::string unregistered_tests_message(const std::vector<const TestDefinition*>& tests) {
  const bool one = tests.size() == 1;
  std::string message = counted(tests.size(), "test") + " defined with SERVICE_TEST " +
                        (one ? "has" : "have") +
                        " no entry in the registry handed to test_main, so " +
                        (one ? "it" : "they") + " would never run:\n";
  for (const TestDefinition* test : tests) {
    message += "    " + escape_invalid_utf8(test->source_path) + ':' + std::to_string(test->line) +
               ": " + escape_invalid_utf8(test->name) + '\n';
  }
  message += "enter each in the registry with SERVICE_TEST_ENTRY, in ascending byte order of names";
  return message;
}

}  // namespace harness::internal
