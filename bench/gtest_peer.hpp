// The peer of the harness benchmark: the same suite bodies registered with
// GoogleTest, which runs the tests of a process one after another.
//
// Built only when GoogleTest is installed (SERVICE_BENCH_GTEST). Output goes
// wherever standard output goes; the driver points that at /dev/null.
#pragma once

#include <cstddef>

#include "service/harness/descriptor.hpp"

namespace bench {

// Initialises GoogleTest with the process's arguments (taking out the ones
// it knows) and registers one GoogleTest test per descriptor of each suite,
// running that descriptor's body.
void register_gtest_peer(int* argc, char** argv);

// Runs the registered copy of `suite` alone; true when every one of its
// tests ran and passed.
bool run_gtest_peer(harness::Registry suite);

}  // namespace bench
