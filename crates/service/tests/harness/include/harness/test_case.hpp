// Defining tests and entering them in a registry.
//
//   SERVICE_TEST(name) { ...body... }
//     defines the test `name`. Its body is a member function of a struct of
//     the test's own, `service_test_<name>`, so the name may be any
//     identifier a function could have (`remove`, `index`, `time`, `printf`)
//     and clashes with no function of the C library or of another namespace,
//     and the definition needs no declaration before it. The body returns
//     nothing, or an int termination status (nonzero means failure); each
//     run makes a new object of the struct and calls the body on it. The
//     struct also holds the test's TestDefinition: where the name stands and
//     the run function, entered in the executable's list of definitions
//     (test_definition.hpp), which test_main holds against the registry.
//     Write it at the start of a line: the recorded column assumes the macro
//     begins in column 1, and a registry test reads the source to hold every
//     entry to that. The name is the test's key in the registry, so it
//     stands once in an executable.
//
//   SERVICE_TEST_F(Fixture, name) { ...body... }
//     defines the test `name` on a fixture: its struct derives from
//     `Fixture`, whose members the body sees as its own. Each run makes the
//     object, so the fixture's constructor sets up; then calls its
//     `set_up()` when it has one, the body, and its `tear_down()` when it
//     has one, whatever became of the set-up and the body (a failure, a
//     skip), before the object goes and its destructor runs. A failure in
//     any of them fails the test, each reported in order; a check that
//     ends its test, failing in the destructor, ends the process, as a
//     destructor lets nothing out: tear down in tear_down(). `set_up` and
//     `tear_down` are public or protected (a private one goes uncalled);
//     GoogleTest's `SetUp` and `TearDown` without them do not compile.
//     Written at the start of a line as SERVICE_TEST is, with one space
//     after the comma: the recorded column assumes it. Entered in a
//     registry as any test is.
//
//   SERVICE_TEST_ENTRY(name, kind)
//     the TestDescriptor of a test defined earlier in the same source: not
//     ignored, no expected failure, the given TestKind, the name, the source
//     location and the run function of its definition, all known when the
//     registry is compiled. Written where the test's struct is visible (the
//     same namespace, or one that encloses it through an unnamed namespace).
//
//   SERVICE_TEST_ENTRY_ELSEWHERE(name, kind)
//     the TestDescriptor of a test defined in another source of the same
//     executable: its name and kind known when compiled, its place and run
//     function not (the entry's `run` is null). test_main binds it to the
//     definition of that name before anything else, and stops with an error
//     when no SERVICE_TEST of the executable has the name, or more than one
//     has. Bound, it reads as SERVICE_TEST_ENTRY's entry would.
//
// Both entries take the adjustments of descriptor.hpp (`ignored`, ...). The
// registry's order is checked with in_name_order (registry_order.hpp).
#pragma once

#include <string>
#include <type_traits>
#include <utility>

#include "service/harness/body_result.hpp"
#include "service/harness/descriptor.hpp"
#include "service/harness/registry_order.hpp"
#include "service/harness/test_definition.hpp"

namespace harness {

// Where a test's name stands in its source file.
struct NameSpan {
  unsigned line;
  unsigned start_column;
  unsigned end_column;
};

// The BodyResult of a body that returned `status`: zero passes.
template <class Status>
BodyResult termination_result(const Status& status) {
  if (status == 0) return BodyResult::success();
  // Appended: GCC 12 at -O3 takes the copy inside `"..." + std::string`
  // for an overlapping one (-Wrestrict).
  std::string text = "the test returned a termination value with a non-zero status code (";
  text += std::to_string(status);
  text += ") which indicates a failure";
  return BodyResult::failure(std::move(text));
}

namespace detail {

// The body of `test` called, and what it returned.
template <class Test>
BodyResult body_result_of(Test& test) {
  if constexpr (std::is_void_v<decltype(test.harness_test_body())>) {
    test.harness_test_body();
    return BodyResult::success();
  } else {
    return termination_result(test.harness_test_body());
  }
}

// A fixture test's steps on its object `test`.
struct FixtureSteps {
  void* test;
  void (*set_up)(void*);
  BodyResult (*body)(void*);
  void (*tear_down)(void*);
};

// Runs the set-up and the body, then the tear-down whatever became of them,
// each failure reported as the test's in the order they came; the body's
// result when all of it went well.
BodyResult run_fixture_steps(const FixtureSteps& steps);

}  // namespace detail

// The run function of a test SERVICE_TEST defined: makes a `Test` and calls
// its body. Failed checks and other fatal errors leave by exception; the
// runner turns those into verdicts.
template <class Test>
BodyResult run_body() {
  Test test;
  return detail::body_result_of(test);
}

// The run function of a test SERVICE_TEST_F defined: makes a `Test`, which
// sets its fixture up, and runs its steps.
template <class Test>
BodyResult run_fixture_body() {
  Test test;
  return detail::run_fixture_steps(
      {&test, [](void* t) { Test::harness_set_up(*static_cast<Test*>(t)); },
       [](void* t) { return detail::body_result_of(*static_cast<Test*>(t)); },
       [](void* t) { Test::harness_tear_down(*static_cast<Test*>(t)); }});
}

// The run function of a body that is a function of its own, for registries
// made by hand: run_body<&function>.
template <auto Body>
BodyResult run_body() {
  if constexpr (std::is_void_v<decltype(Body())>) {
    Body();
    return BodyResult::success();
  } else {
    return termination_result(Body());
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
constexpr TestDescriptor describe(const TestDefinition& definition, TestKind kind) {
  return describe(definition.name, definition.source_path,
                  {definition.line, definition.start_column, definition.end_column}, definition.run,
                  kind);
}

// The descriptor of a test defined in another source: its name and kind,
// to be bound to the definition of that name when the run starts.
constexpr TestDescriptor describe_elsewhere(std::string_view name, TestKind kind) {
  TestDescriptor test;
  test.name = name;
  test.kind = kind;
  return test;
}

}  // namespace harness

// The members every test's struct has. Their names are unlikely in a body
// (which sees them), and none begins as the struct's does: a test named
// `body` would otherwise give its struct a constructor.
#define SERVICE_HARNESS_TEST_MEMBERS                              \
  auto harness_test_body();                                       \
  static const ::harness::TestDefinition harness_test_definition; \
  static const ::harness::TestDefinition* const harness_test_in_section;

// What follows a test's struct: its definition, with the name at
// `name_column` and `run` (a pointer to a function) as its run function,
// entered in the section, and the head of its body. The definition is made
// constant outside the struct, once the struct is complete, so that it can
// name the struct's run function before the body is defined.
#define SERVICE_HARNESS_TEST_DEFINITION(name, name_column, run)                            \
  constexpr ::harness::TestDefinition service_test_##name::harness_test_definition{        \
      #name, __FILE__, __LINE__, (name_column), (name_column) + sizeof(#name) - 1, (run)}; \
  SERVICE_TEST_DEFINITION_ENTRY(service_test_##name::harness_test_in_section,              \
                                service_test_##name::harness_test_definition);             \
  auto service_test_##name::harness_test_body()

#define SERVICE_TEST_PREFIX_COLUMNS (sizeof("SERVICE_TEST(") - 1)

#define SERVICE_TEST(name)                                               \
  struct service_test_##name {                                           \
    SERVICE_HARNESS_TEST_MEMBERS                                         \
  };                                                                     \
  SERVICE_HARNESS_TEST_DEFINITION(name, 1 + SERVICE_TEST_PREFIX_COLUMNS, \
                                  &::harness::run_body<service_test_##name>)

// Calls the fixture's set_up() or tear_down() when it has one, from within
// the test's own struct, which may reach a protected one; one named as
// GoogleTest names it (`other`) without it does not compile.
#define SERVICE_HARNESS_FIXTURE_STEP(step, other)                             \
  template <class Self>                                                       \
  static void harness_##step(Self& self) {                                    \
    static_assert(                                                            \
        !requires { self.other(); } || requires { self.step(); },             \
        "a fixture's " #step " step is named " #step "(), not " #other "()"); \
    if constexpr (requires { self.step(); }) self.step();                     \
  }

#define SERVICE_TEST_F_PREFIX_COLUMNS (sizeof("SERVICE_TEST_F(") - 1)

// As SERVICE_TEST, on a struct derived from the fixture; the name stands
// after the fixture's, a comma and a space.
#define SERVICE_TEST_F(fixture, name)                                                    \
  struct service_test_##name : fixture {                                                 \
    SERVICE_HARNESS_TEST_MEMBERS                                                         \
    SERVICE_HARNESS_FIXTURE_STEP(set_up, SetUp)                                          \
    SERVICE_HARNESS_FIXTURE_STEP(tear_down, TearDown)                                    \
  };                                                                                     \
  SERVICE_HARNESS_TEST_DEFINITION(                                                       \
      name, 1 + SERVICE_TEST_F_PREFIX_COLUMNS + sizeof(#fixture) - 1 + sizeof(", ") - 1, \
      &::harness::run_fixture_body<service_test_##name>)

#define SERVICE_TEST_ENTRY(name, kind) \
  ::harness::describe(service_test_##name::harness_test_definition, kind)

#define SERVICE_TEST_ENTRY_ELSEWHERE(name, kind) ::harness::describe_elsewhere(#name, kind)
