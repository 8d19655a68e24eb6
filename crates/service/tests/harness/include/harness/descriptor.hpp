// TestDescriptor: one entry of a test registry, plain constant data.
//
// A registry is a constant array of descriptors in ascending byte order of
// their names; the harness keeps that order and never sorts. Descriptors are
// built with SERVICE_TEST_ENTRY (test_case.hpp), which fills the source fields
// from the test's definition (or SERVICE_TEST_ENTRY_ELSEWHERE, whose entry
// test_main fills from it), and may be adjusted with the constexpr helpers
// below (`ignored`, `expecting_failure`, `of_kind`, `alone`).
//
// A descriptor's run function returns a BodyResult (body_result.hpp).
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "service/harness/body_result.hpp"

namespace harness {

// Which set of time limits applies when test times are reported.
enum class TestKind { unit, integration, documentation, unspecified };

// A test that is expected to fail passes only if it fails (and, for
// `with_text`, only if its failure text contains `text`).
struct ExpectedFailure {
  enum class Kind { none, any, with_text };
  Kind kind = Kind::none;
  std::string_view text;
};

// Modes for tests that must fail to build, or are built but never run. No
// test of ours uses them; they are carried so a registry states them.
struct BuildOnlyFlags {
  bool compile_fail = false;
  bool no_run = false;
};

struct TestDescriptor {
  std::string_view name;
  bool ignored = false;
  std::optional<std::string_view> ignore_message;
  std::string_view source_path;  // relative to the repository root
  unsigned start_line = 0;       // of the test's name, counted from 1
  unsigned start_column = 0;     // where the name begins, counted from 1
  unsigned end_line = 0;
  unsigned end_column = 0;  // just after the name's last character
  ExpectedFailure expected_failure;
  BuildOnlyFlags build_only;
  TestKind kind = TestKind::unspecified;
  // Started only once no other test of the run is running, and no other is
  // started until it has ended (in either build, with any worker count);
  // the tests after it in the run's order wait meanwhile.
  bool runs_alone = false;
  // Null in an entry for a test of another source (SERVICE_TEST_ENTRY_ELSEWHERE)
  // until test_main binds it to the test's definition, which gives the run
  // function and the source fields.
  RunFunction run = nullptr;
};

using Registry = std::span<const TestDescriptor>;

constexpr TestDescriptor ignored(TestDescriptor test,
                                 std::optional<std::string_view> message = std::nullopt) {
  test.ignored = true;
  test.ignore_message = message;
  return test;
}

constexpr TestDescriptor expecting_failure(TestDescriptor test,
                                           std::optional<std::string_view> text = std::nullopt) {
  test.expected_failure = text ? ExpectedFailure{ExpectedFailure::Kind::with_text, *text}
                               : ExpectedFailure{ExpectedFailure::Kind::any, {}};
  return test;
}

constexpr TestDescriptor of_kind(TestDescriptor test, TestKind kind) {
  test.kind = kind;
  return test;
}

// For a test that needs the process to itself: a global it must own, a
// port, the working directory, the environment.
constexpr TestDescriptor alone(TestDescriptor test) {
  test.runs_alone = true;
  return test;
}

// True when `registry` is in strictly ascending byte order of names, which
// also makes the names unique.
constexpr bool is_strictly_sorted(Registry registry) {
  for (std::size_t i = 1; i < registry.size(); ++i) {
    if (!(registry[i - 1].name < registry[i].name)) return false;
  }
  return true;
}

}  // namespace harness
