// The entry of a test executable: hands the process's command line and
// environment to the harness, which selects, runs and reports the tests of
// `registry` and returns the exit status.
//
//   int main(int argc, char** argv) {
//     return harness::test_main(argc, argv, TEST_REGISTRY);
//   }
//
// The report goes to standard output, errors to standard error. Exit status:
// kExitSuccess when every selected test passed (or nothing was to run),
// kExitFailure when a test failed, the command line or the environment was
// invalid, or the report could not be written. `--help` lists the options
// and the environment variables read.
//
// Every test the executable defines with SERVICE_TEST must have an entry in
// `registry`: when one has none, a run (or a list) stops before any test
// with an error naming each such test and where it is defined, and exits
// with kExitFailure.
#pragma once

#include "service/harness/descriptor.hpp"
#include "service/harness/test_definition.hpp"

namespace harness {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 101;

namespace internal {
// test_main with the definitions to hold against `registry`.
int test_main(int argc, char** argv, Registry registry, TestDefinitions defined);
}  // namespace internal

// Inline, so that the definitions read are those of the executable whose
// main calls it.
inline int test_main(int argc, char** argv, Registry registry) {
  return internal::test_main(argc, argv, registry, defined_tests());
}

}  // namespace harness
