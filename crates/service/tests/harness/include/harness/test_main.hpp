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
#pragma once

#include "harness/descriptor.hpp"

namespace harness {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 101;

int test_main(int argc, char** argv, Registry registry);

}  // namespace harness
