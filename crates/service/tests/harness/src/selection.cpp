/*
 * Walks the registry once, in its order, counting the tests the options rule out and marking each
 * kept one as to be run or ignored.
 */
#include "harness/internal/selection.hpp"

#include <algorithm>
#include <string_view>

namespace harness::internal {
namespace {

// An empty pattern list matches nothing. Without `exact`, "parse" matches "json::parse_empty".
bool matches_any(std::string_view name, const std::vector<std::string>& patterns, bool exact) {
  return std::any_of(patterns.begin(), patterns.end(), [&](const std::string& pattern) {
    return exact ? name == pattern : name.find(pattern) != std::string_view::npos;
  });
}

}  // namespace

Selection select_tests(Registry registry, const Options& options) {
  Selection selection;
  // Benchmarks alone were asked for: tests are listed, but as ignored.
  const bool benches_only = options.run_benches && !options.run_tests;
  for (const TestDescriptor& test : registry) {
    // No filters means every name is wanted, while a skip pattern drops a test even when a filter
    // matched it.
    const bool kept =
        (options.filters.empty() || matches_any(test.name, options.filters, options.exact)) &&
        !matches_any(test.name, options.skip, options.exact) &&
        (options.ignored != IgnoredTests::run_only || test.ignored) &&
        !(options.exclude_expected_failures &&
          test.expected_failure.kind != ExpectedFailure::Kind::none);
    if (!kept) {
      ++selection.filtered_out;
      continue;
    }
    // An ignored test stays in the selection, so it is not counted as filtered out.
    const bool ignored = test.ignored && options.ignored == IgnoredTests::not_run;
    selection.tests.push_back({&test, ignored || benches_only});
  }
  return selection;
}

}  // namespace harness::internal
