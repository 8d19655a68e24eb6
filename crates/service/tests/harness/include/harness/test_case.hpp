// Defining tests and entering them in a registry.
//
//   SERVICE_TEST(name) { ...body... }
//     defines the test body `void name()` (or `int name()` for a body that
//     returns a termination status; nonzero means failure), and its
//     TestDefinition `name_definition`: where the name stands, entered in the
//     executable's list of definitions (test_definition.hpp), which test_main
//     holds against the registry. Write it at the start of a line: the
//     recorded column assumes the macro begins in column 1, and a registry
//     test reads the source to hold every entry to that.
//
//   SERVICE_TEST_ENTRY(name, kind)
//     the TestDescriptor of that test: not ignored, no expected failure, the
//     given TestKind, the name and source location of its definition.
//
// The registry's order is checked with in_name_order (registry_order.hpp).
#pragma once

#include <string>
#include <type_traits>
#include <utility>

#include "harness/body_result.hpp"
#include "harness/descriptor.hpp"
#include "harness/registry_order.hpp"
#include "harness/test_definition.hpp"

namespace harness {

// Where a test's name stands in its source file.
struct NameSpan {
  unsigned line;
  unsigned start_column;
  unsigned end_column;
};

// The run function of a test body: calls it and turns its end into a verdict.
// Failed checks and other fatal errors leave by exception; the runner turns
// those into verdicts.
template <auto Body>
BodyResult run_body() {
  if constexpr (std::is_void_v<decltype(Body())>) {
    Body();
    return BodyResult::success();
  } else {
    const auto status = Body();
    if (status == 0) return BodyResult::success();
    // Appended: GCC 12 at -O3 takes the copy inside `"..." + std::string`
    // for an overlapping one (-Wrestrict).
    std::string text = "the test returned a termination value with a non-zero status code (";
    text += std::to_string(status);
    text += ") which indicates a failure";
    return BodyResult::failure(std::move(text));
  }
}

constexpr TestDescriptor describe(std::string_view name, std::string_view source_path,
                                  NameSpan span, RunFunction run, TestKind kind) {
  TestDescriptor test;
  test.name = name;
  test.source_path = source_path;
  test.start_line = span.line;
  test.start_column = span.start_column;
  test.end_line = span.line;
  test.end_column = span.end_column;
  test.kind = kind;
  test.run = run;
  return test;
}

// The descriptor of a test defined with SERVICE_TEST. Its name is the
// definition's own text, which is how test_main knows the entry for it.
constexpr TestDescriptor describe(const TestDefinition& definition, RunFunction run,
                                  TestKind kind) {
  return describe(definition.name, definition.source_path,
                  {definition.line, definition.start_column, definition.end_column}, run, kind);
}

}  // namespace harness

#define SERVICE_TEST_PREFIX_COLUMNS (sizeof("SERVICE_TEST(") - 1)

#define SERVICE_TEST(name)                                        \
  constexpr ::harness::TestDefinition name##_definition{          \
      #name, __FILE__, __LINE__, 1 + SERVICE_TEST_PREFIX_COLUMNS, \
      1 + SERVICE_TEST_PREFIX_COLUMNS + sizeof(#name) - 1};       \
  SERVICE_TEST_DEFINITION_ENTRY(name##_definition);               \
  auto name()

#define SERVICE_TEST_ENTRY(name, kind) \
  ::harness::describe(name##_definition, &::harness::run_body<&(name)>, kind)
