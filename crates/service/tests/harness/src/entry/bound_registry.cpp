/*
 * Gives registry entries without a run function the one the executable defines under the same
 * name. The definitions are sorted once, each such entry looks up its namesakes by binary search,
 * and exactly one match binds it. Other outcomes are gathered into a single error, so that one
 * attempt shows them all.
 */
#include "entry/bound_registry.hpp"

#include <algorithm>
#include <span>
#include <tuple>

#include "text/utf8.hpp"

namespace harness::internal {
namespace {

bool needs_binding(const TestDescriptor& entry) { return entry.run == nullptr; }

// The definitions by name, then place, so that namesakes stand together and
// are named in an order that does not depend on the link.
std::vector<const TestDefinition*> by_name(TestDefinitions defined) {
  // Holds pointers, not copies, so the definitions must outlive the vector and the spans cut from
  // it.
  std::vector<const TestDefinition*> sorted(defined.begin(), defined.end());
  std::sort(sorted.begin(), sorted.end(), [](const TestDefinition* a, const TestDefinition* b) {
    // The name has to stay the first key, because named() searches this order by name alone.
    return std::tie(a->name, a->source_path, a->line) < std::tie(b->name, b->source_path, b->line);
  });
  return sorted;
}

// Those of `sorted` (by_name's order) that have `name`.
std::span<const TestDefinition* const> named(const std::vector<const TestDefinition*>& sorted,
                                             std::string_view name) {
  // A name that is not there gives an empty span, since the scan below stops at once.
  auto first = std::lower_bound(
      sorted.begin(), sorted.end(), name,
      [](const TestDefinition* definition, std::string_view n) { return definition->name < n; });
  auto last = first;
  while (last != sorted.end() && (*last)->name == name) ++last;
  return {first, last};
}

TestDescriptor bound_to(TestDescriptor entry, const TestDefinition& definition) {
  entry.name = definition.name;
  entry.source_path = definition.source_path;
  entry.start_line = definition.line;
  entry.start_column = definition.start_column;
  // A definition records one line, so the entry starts and ends on it.
  entry.end_line = definition.line;
  entry.end_column = definition.end_column;
  entry.run = definition.run;
  return entry;
}

// "    NAME: why", the line of the error for an entry that found no
// definition or several (`found`).
std::string unbound_line(std::string_view name, std::span<const TestDefinition* const> found) {
  std::string line = "    " + escape_invalid_utf8(name) + ": ";
  if (found.empty()) return line + "no test of this name is defined\n";
  line += "defined " + std::to_string(found.size()) + " times: ";
  for (const TestDefinition* definition : found) {
    // Compares pointers to spot the first element, giving "a.cpp:3, b.cpp:9" with no leading
    // comma.
    if (definition != found.front()) line += ", ";
    line += escape_invalid_utf8(definition->source_path) + ':' + std::to_string(definition->line);
  }
  return line + '\n';
}

Error unbound_error(std::size_t count, const std::string& lines) {
  const bool one = count == 1;
  return {std::to_string(count) + (one ? " registry entry" : " registry entries") +
          " made with SERVICE_TEST_ENTRY_ELSEWHERE " + (one ? "names a test" : "name tests") +
          " that the executable does not define exactly once with SERVICE_TEST:\n" + lines +
          "such an entry finds its test by name among those of every source linked into the "
          "executable: define each once"};
}

}  // namespace

Result<BoundRegistry> bind_registry(Registry registry, TestDefinitions defined) {
  // Also true of an empty registry, so the copy made below has at least one entry.
  // BoundRegistry::entries() relies on that: it takes an empty vector to mean that the given
  // registry is in use.
  if (std::none_of(registry.begin(), registry.end(), needs_binding)) {
    return BoundRegistry(registry);
  }
  const std::vector<const TestDefinition*> definitions = by_name(defined);
  std::vector<TestDescriptor> bound(registry.begin(), registry.end());
  std::size_t unbound = 0;
  std::string lines;
  for (TestDescriptor& entry : bound) {
    if (!needs_binding(entry)) continue;
    const auto found = named(definitions, entry.name);
    if (found.size() == 1) {
      entry = bound_to(entry, *found.front());
    } else {
      // The loop goes on after a failure to collect the remaining ones; the partly bound copy is
      // then dropped with the error.
      ++unbound;
      lines += unbound_line(entry.name, found);
    }
  }
  if (unbound > 0) return unbound_error(unbound, lines);
  return BoundRegistry(std::move(bound));
}

}  // namespace harness::internal
