/*
 * Walks the registry once, keeping or counting out each test, and then cuts the requested shard
 * from what was kept. Selected tests point at the registry's descriptors, so those must outlive
 * the Selection.
 */
#include "command_line/selection.hpp"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <utility>

namespace harness::internal {
namespace {

bool matches_any(std::string_view name, const std::vector<std::string>& patterns, bool exact) {
  return std::any_of(patterns.begin(), patterns.end(), [&](const std::string& pattern) {
    return exact ? name == pattern : name.find(pattern) != std::string_view::npos;
  });
}

void keep_shard(Selection& selection, Shard shard) {
  std::vector<SelectedTest> kept;
  for (std::size_t position = 0; position < selection.tests.size(); ++position) {
    // Seven kept tests and shard 1 of 3 leave positions 1 and 4; the other five are added to
    // filtered_out.
    if (std::uint64_t{position} % shard.total == shard.index) {
      kept.push_back(selection.tests[position]);
    }
  }
  selection.filtered_out += selection.tests.size() - kept.size();
  selection.tests = std::move(kept);
}

}  // namespace

Selection select_tests(Registry registry, const SelectionCriteria& criteria, Shard shard) {
  Selection selection;
  for (const TestDescriptor& test : registry) {
    // Empty filters need their own test because matches_any finds nothing in an empty list; for
    // skips that same answer is right, as nothing is dropped.
    const bool kept =
        (criteria.filters.empty() || matches_any(test.name, criteria.filters, criteria.exact)) &&
        !matches_any(test.name, criteria.skip, criteria.exact) &&
        (criteria.ignored != IgnoredTests::run_only || test.ignored) &&
        !(criteria.exclude_expected_failures &&
          test.expected_failure.kind != ExpectedFailure::Kind::none);
    if (!kept) {
      ++selection.filtered_out;
      continue;
    }
    const bool ignored = test.ignored && criteria.ignored == IgnoredTests::not_run;
    selection.tests.push_back({&test, ignored || criteria.benches_only});
  }
  if (shard.total > 1) keep_shard(selection, shard);
  return selection;
}

}  // namespace harness::internal
