// The registry's guards: the list of definitions the linker gathers, the
// binding of entries for tests of other sources, the search for tests left
// out of a registry and its message, and the order a registry must keep.
// What a suite with a test left out, or with an entry that finds no test,
// prints is approved in CMakeLists.txt, and a registry out of order is
// compiled there too.

#include <algorithm>
#include <deque>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "entry/bound_registry.hpp"
#include "entry/unregistered_tests.hpp"
#include "service/harness/checks.hpp"
#include "service/harness/test_case.hpp"
#include "service/harness/test_main.hpp"

namespace {

using harness::TestDefinition;
using harness::TestDescriptor;

harness::BodyResult never_run() { return harness::BodyResult::success(); }

harness::BodyResult beta_run() { return harness::BodyResult::failure("beta ran"); }

constexpr TestDefinition kAlpha{"alpha", "suite.cpp", 10, 14, 19, &never_run};
constexpr TestDefinition kBeta{"beta", "suite.cpp", 20, 14, 18, &beta_run};
constexpr TestDefinition kGamma{"gamma", "other.cpp", 5, 14, 19, &never_run};
constexpr TestDefinition kDelta{"delta", "suite.cpp", 3, 14, 19, &never_run};
// Namesakes of beta in other namespaces, found by the name alone.
constexpr TestDefinition kBetaElsewhere{"beta", "other.cpp", 7, 14, 18, &never_run};
constexpr TestDefinition kBetaAgain{"beta", "more.cpp", 30, 14, 18, &never_run};

TestDescriptor entry_for(const TestDefinition& definition) {
  return harness::describe(definition, harness::TestKind::unit);
}

// An entry made by hand: the same name, but in text of its own.
TestDescriptor hand_made(std::string_view name, std::string_view path, unsigned line) {
  static std::deque<std::string> names;  // keeps the texts where they are
  names.emplace_back(name);
  return harness::describe(names.back(), path, {line, 14, 14}, &never_run, harness::TestKind::unit);
}

std::string names_of(const std::vector<const TestDefinition*>& definitions) {
  std::string names;
  for (const TestDefinition* d : definitions) {
    if (!names.empty()) names += ' ';
    names += d->name;
  }
  return names;
}

}  // namespace

SERVICE_TEST(every_test_of_this_executable_is_in_the_section_once) {
  // The linker's list is read as an array of pointers: padding between the
  // entries of different object files or sanitizers' red zones would show
  // here as a wrong count or a null entry.
  const harness::TestDefinitions defined = harness::defined_tests();
  std::vector<std::string> names;
  for (const TestDefinition* definition : defined) {
    CHECK(definition != nullptr);
    CHECK(definition->run != nullptr);
    CHECK_EQ(definition->source_path, "crates/service/tests/harness_tests/registry_tests.cpp");
    names.emplace_back(definition->name);
  }
  std::sort(names.begin(), names.end());
  CHECK_EQ(names, (std::vector<std::string>{
                      "entries_for_tests_of_other_sources_are_bound_by_name",
                      "every_test_of_this_executable_is_in_the_section_once",
                      "only_an_entry_that_finds_one_definition_is_bound",
                      "tests_without_an_entry_are_found_whatever_the_registry_order",
                      "the_first_pair_out_of_order_is_found",
                      "the_message_names_each_test_where_it_is_defined",
                  }));
}

SERVICE_TEST(entries_for_tests_of_other_sources_are_bound_by_name) {
  const std::vector<const TestDefinition*> defined{&kGamma, &kBeta, &kAlpha};
  // Entered where it is defined, the registry is used as it is.
  const std::vector<TestDescriptor> local{entry_for(kAlpha), entry_for(kBeta)};
  const auto as_given = harness::internal::bind_registry(local, defined);
  CHECK(as_given.ok());
  CHECK(as_given->entries().data() == local.data());

  const std::vector<TestDescriptor> registry{
      entry_for(kAlpha),
      harness::ignored(SERVICE_TEST_ENTRY_ELSEWHERE(beta, harness::TestKind::integration), "why"),
      harness::expecting_failure(harness::describe_elsewhere("gamma", harness::TestKind::unit)),
  };
  const auto bound = harness::internal::bind_registry(registry, defined);
  CHECK(bound.ok());
  const harness::Registry entries = bound->entries();
  CHECK_EQ(entries.size(), 3);
  // The entry's own adjustments stay; the definition gives the rest.
  const TestDescriptor& beta = entries[1];
  CHECK(beta.name.data() == kBeta.name.data());
  CHECK_EQ(beta.source_path, "suite.cpp");
  CHECK_EQ(
      (std::vector<unsigned>{beta.start_line, beta.start_column, beta.end_line, beta.end_column}),
      (std::vector<unsigned>{20, 14, 20, 18}));
  CHECK(beta.run == &beta_run);
  CHECK(beta.ignored);
  CHECK_EQ(beta.ignore_message, std::optional<std::string_view>("why"));
  CHECK(beta.kind == harness::TestKind::integration);
  CHECK_EQ(entries[2].source_path, "other.cpp");
  CHECK(entries[2].expected_failure.kind == harness::ExpectedFailure::Kind::any);
  CHECK(entries[0].name.data() == kAlpha.name.data());
  // Bound, each entry stands for its definition.
  CHECK(harness::internal::unregistered_tests(defined, entries).empty());
}

SERVICE_TEST(only_an_entry_that_finds_one_definition_is_bound) {
  const std::vector<TestDescriptor> registry{
      harness::describe_elsewhere("alpha", harness::TestKind::unit),
      harness::describe_elsewhere("beta", harness::TestKind::unit),
      harness::describe_elsewhere("delta", harness::TestKind::unit),
      harness::describe_elsewhere("gamma", harness::TestKind::unit),
  };
  constexpr std::string_view kHead =
      " made with SERVICE_TEST_ENTRY_ELSEWHERE name tests that the executable does not define "
      "exactly once with SERVICE_TEST:\n";
  constexpr std::string_view kTail =
      "such an entry finds its test by name among those of every source linked into the "
      "executable: define each once";
  struct Case {
    std::vector<const TestDefinition*> defined;
    std::string message;
  };
  const Case cases[] = {
      {{&kAlpha, &kBeta, &kGamma},
       "1 registry entry made with SERVICE_TEST_ENTRY_ELSEWHERE names a test that the executable "
       "does not define exactly once with SERVICE_TEST:\n"
       "    delta: no test of this name is defined\n" +
           std::string(kTail)},
      // Namesakes are named by place, whatever order the linker gave them.
      {{&kBetaAgain, &kGamma, &kBeta, &kDelta, &kBetaElsewhere},
       "2 registry entries" + std::string(kHead) +
           "    alpha: no test of this name is defined\n"
           "    beta: defined 3 times: more.cpp:30, other.cpp:7, suite.cpp:20\n" +
           std::string(kTail)},
  };
  for (const Case& c : cases) {
    const auto bound = harness::internal::bind_registry(registry, c.defined);
    CHECK(!bound.ok());
    CHECK_EQ(bound.error().message, c.message);
  }
}

SERVICE_TEST(tests_without_an_entry_are_found_whatever_the_registry_order) {
  struct Case {
    std::string_view what;
    std::vector<const TestDefinition*> defined;
    std::vector<TestDescriptor> registry;
    std::string_view missing;  // names, in order of source path and line
  };
  const Case cases[] = {
      {"every test entered", {&kAlpha, &kBeta}, {entry_for(kAlpha), entry_for(kBeta)}, ""},
      {"an empty registry", {&kBeta, &kAlpha}, {}, "alpha beta"},
      {"one left out", {&kAlpha, &kBeta}, {entry_for(kBeta)}, "alpha"},
      {"a registry out of order",
       {&kAlpha, &kBeta, &kGamma},
       {entry_for(kGamma), entry_for(kBeta), entry_for(kAlpha)},
       ""},
      {"an entry made by hand at the definition's place",
       {&kAlpha},
       {hand_made("alpha", "suite.cpp", 10)},
       ""},
      {"a namesake in another source", {&kAlpha}, {hand_made("alpha", "other.cpp", 10)}, "alpha"},
      {"a namesake on another line", {&kAlpha}, {hand_made("alpha", "suite.cpp", 11)}, "alpha"},
      {"by source path, then line",
       {&kBeta, &kAlpha, &kGamma, &kDelta},
       {},
       "gamma delta alpha beta"},
  };
  for (const Case& c : cases) {
    std::cout << "case: " << c.what << '\n';
    CHECK_EQ(names_of(harness::internal::unregistered_tests(c.defined, c.registry)), c.missing);
  }
}

SERVICE_TEST(the_message_names_each_test_where_it_is_defined) {
  CHECK_EQ(harness::internal::unregistered_tests_message({&kGamma}),
           "1 test defined with SERVICE_TEST has no entry in the registry handed to test_main, "
           "so it would never run:\n"
           "    other.cpp:5: gamma\n"
           "enter each in the registry with SERVICE_TEST_ENTRY, in ascending byte order of names");
  CHECK_EQ(harness::internal::unregistered_tests_message({&kDelta, &kAlpha}),
           "2 tests defined with SERVICE_TEST have no entry in the registry handed to test_main, "
           "so they would never run:\n"
           "    suite.cpp:3: delta\n"
           "    suite.cpp:10: alpha\n"
           "enter each in the registry with SERVICE_TEST_ENTRY, in ascending byte order of names");
}

SERVICE_TEST(the_first_pair_out_of_order_is_found) {
  struct Case {
    std::vector<std::string_view> names;
    std::size_t later_index;  // 0: in order
  };
  const Case cases[] = {
      {{}, 0},
      {{"only"}, 0},
      {{"a", "b", "c"}, 0},
      {{"ab", "abc", "b"}, 0},    // a prefix comes first
      {{"Zeta", "alpha"}, 0},     // by bytes: capitals before small letters
      {{"a", "c", "b", "a"}, 2},  // the first pair, not the last
      {{"a", "b", "b"}, 2},       // a name twice
      {{"abc", "ab"}, 1},
      {{"b", "a_longer_name"}, 1},
  };
  for (const Case& c : cases) {
    std::vector<TestDescriptor> registry;
    for (const std::string_view name : c.names) {
      registry.push_back(
          harness::describe(name, "f.cpp", {1, 1, 1}, &never_run, harness::TestKind::unit));
    }
    CHECK_EQ(harness::first_out_of_order(registry), c.later_index);
  }
}

constexpr harness::TestDescriptor TEST_REGISTRY[] = {
    SERVICE_TEST_ENTRY(entries_for_tests_of_other_sources_are_bound_by_name,
                       harness::TestKind::unit),
    SERVICE_TEST_ENTRY(every_test_of_this_executable_is_in_the_section_once,
                       harness::TestKind::unit),
    SERVICE_TEST_ENTRY(only_an_entry_that_finds_one_definition_is_bound, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(tests_without_an_entry_are_found_whatever_the_registry_order,
                       harness::TestKind::unit),
    SERVICE_TEST_ENTRY(the_first_pair_out_of_order_is_found, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(the_message_names_each_test_where_it_is_defined, harness::TestKind::unit),
};
static_assert(harness::in_name_order<TEST_REGISTRY>);

int main(int argc, char** argv) { return harness::test_main(argc, argv, TEST_REGISTRY); }
