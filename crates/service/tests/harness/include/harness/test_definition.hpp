// TestDefinition: where SERVICE_TEST defined a test and how to run it, and
// the list of every definition linked into the executable.
//
// Besides the test's body, SERVICE_TEST leaves a constant TestDefinition and
// a pointer to it in the linker section kDefinitionSection. The linker puts
// the pointers of every object file side by side and marks where they begin
// and end, so the executable holds the list of its tests without a static
// constructor or an allocation. test_main reads that list twice before
// anything runs: it binds the registry's entries for tests defined in other
// sources to their definitions by name, and stops when a definition has no
// entry.
//
// The pointers stand in no particular order. The list belongs to the module
// that calls defined_tests(): it is read in the header so that the module
// holding main (the executable) is the one whose section is read.
#pragma once

#include <span>
#include <string_view>

#include "service/harness/body_result.hpp"

namespace harness {

struct TestDefinition {
  std::string_view name;
  std::string_view source_path;  // relative to the repository root
  unsigned line;                 // of the test's name, counted from 1
  unsigned start_column;         // where the name begins, counted from 1
  unsigned end_column;           // just after the name's last character
  RunFunction run = nullptr;     // runs the body; never null in a definition SERVICE_TEST made
};

using TestDefinitions = std::span<const TestDefinition* const>;

// The section's name: a C identifier, so that the linker marks its bounds.
#define SERVICE_TEST_DEFINITION_SECTION "service_test_definitions"

namespace internal {

// The bounds the linker gives the section. Weak: an executable with no
// SERVICE_TEST has no such section, and both are then null.
extern const TestDefinition* const defined_tests_begin[] __asm__(
    "__start_" SERVICE_TEST_DEFINITION_SECTION) __attribute__((weak, visibility("hidden")));
extern const TestDefinition* const defined_tests_end[] __asm__(
    "__stop_" SERVICE_TEST_DEFINITION_SECTION) __attribute__((weak, visibility("hidden")));

}  // namespace internal

// Every test defined with SERVICE_TEST in the calling executable.
inline TestDefinitions defined_tests() {
  return {internal::defined_tests_begin, internal::defined_tests_end};
}

}  // namespace harness

// The definition of `pointer`, a constant pointer to a TestDefinition
// declared beforehand (a static member of the test's own struct, so that
// its name clashes with no other), entered in the section. `used` keeps the
// compiler from dropping the unreferenced pointer, `retain` the linker's
// garbage collection.
#define SERVICE_TEST_DEFINITION_ENTRY(pointer, definition)    \
  [[gnu::section(SERVICE_TEST_DEFINITION_SECTION), gnu::used, \
    gnu::retain]] constinit const ::harness::TestDefinition* const pointer = &(definition)
