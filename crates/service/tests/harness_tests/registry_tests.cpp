// The registry's guards: the list of definitions the linker gathers, the
// search for tests left out of a registry and its message, and the order a
// registry must keep. What a suite with a test left out prints is approved
// in CMakeLists.txt, and a registry out of order is compiled there too.

#include <algorithm>
#include <deque>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "entry/unregistered_tests.hpp"
#include "harness/checks.hpp"
#include "harness/test_case.hpp"
#include "harness/test_main.hpp"

namespace {

using harness::TestDefinition;
using harness::TestDescriptor;

harness::BodyResult never_run() { return harness::BodyResult::success(); }

constexpr TestDefinition kAlpha{"alpha", "suite.cpp", 10, 14, 19};
constexpr TestDefinition kBeta{"beta", "suite.cpp", 20, 14, 18};
constexpr TestDefinition kGamma{"gamma", "other.cpp", 5, 14, 19};
constexpr TestDefinition kDelta{"delta", "suite.cpp", 3, 14, 19};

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
                      "every_test_of_this_executable_is_in_the_section_once",
                      "tests_without_an_entry_are_found_whatever_the_registry_order",
                      "the_first_pair_out_of_order_is_found",
                      "the_message_names_each_test_where_it_is_defined",
                  }));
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
    SERVICE_TEST_ENTRY(every_test_of_this_executable_is_in_the_section_once,
                       harness::TestKind::unit),
    SERVICE_TEST_ENTRY(tests_without_an_entry_are_found_whatever_the_registry_order,
                       harness::TestKind::unit),
    SERVICE_TEST_ENTRY(the_first_pair_out_of_order_is_found, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(the_message_names_each_test_where_it_is_defined, harness::TestKind::unit),
};
static_assert(harness::in_name_order<TEST_REGISTRY>);

int main(int argc, char** argv) { return harness::test_main(argc, argv, TEST_REGISTRY); }
