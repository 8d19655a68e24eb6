// The harness's entry: command line -> selection -> runner -> reporter ->
// exit status. Only this layer prints errors and chooses the exit status.
//
//   int main(int argc, char** argv) {
//     return harness::test_main(argc, argv, TEST_REGISTRY);
//   }
//
// The environment variables it reads are listed in environment.hpp, with
// SERVICE_BACKTRACE (fatal/backtrace.hpp) besides. An invalid value ends the
// process with status 101 before any test starts.
#pragma once

#include <span>
#include <string_view>

#include "harness/descriptor.hpp"
#include "harness/environment.hpp"

namespace harness {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 101;

// Runs the harness over `registry` with `arguments` (program path first) and
// returns the exit status. Writes the report to standard output and errors
// to standard error.
int run_harness(std::span<const std::string_view> arguments, Registry registry,
                const Environment& environment);

// The usual entry point: reads the process's arguments and environment.
int test_main(int argc, char** argv, Registry registry);

}  // namespace harness
