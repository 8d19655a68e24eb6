// The tests an executable defines with SERVICE_TEST but leaves out of the
// registry it hands to test_main: they would never run, so the entry stops
// before any test and names them.
//
// A registry entry stands for a definition when it carries the definition's
// own name text (SERVICE_TEST_ENTRY copies it), or else the same name,
// source path and line. Finding the entries costs a binary search each in a
// registry in order, and allocates nothing while every test has its entry.
#pragma once

#include <string>
#include <vector>

#include "service/harness/descriptor.hpp"
#include "service/harness/test_definition.hpp"

namespace harness::internal {

// The definitions of `defined` that no entry of `registry` stands for, in
// order of source path and line; empty when there are none.
std::vector<const TestDefinition*> unregistered_tests(TestDefinitions defined, Registry registry);

// The error (to show after "error: ") naming each of `tests` and where it is
// defined. REQUIRES: !tests.empty().
std::string unregistered_tests_message(const std::vector<const TestDefinition*>& tests);

}  // namespace harness::internal
