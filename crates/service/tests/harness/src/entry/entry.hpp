// The harness's entry, below harness::test_main: parse the command line,
// resolve it with the environment, then write the help, the list, or run the
// tests and report them; only this layer prints errors and chooses the exit
// status (kExitSuccess or kExitFailure, test_main.hpp).
#pragma once

#include <span>
#include <string_view>

#include "command_line/environment.hpp"
#include "service/harness/descriptor.hpp"
#include "service/harness/test_definition.hpp"

namespace harness::internal {

// Runs the harness over `registry` with `arguments` (program path first) and
// returns the exit status. Writes the report to standard output and errors
// and warnings to standard error. Unless the command line asks for the help,
// a test of `defined` that `registry` leaves out stops it before anything
// else is done.
int run_harness(std::span<const std::string_view> arguments, Registry registry,
                const Environment& environment, TestDefinitions defined = {});

}  // namespace harness::internal
