// The trivial suite of the harness benchmark as a test executable of its own,
// for the isolation benchmark to run whole: in child processes, forced onto
// threads, once per test from a bare loop, and test by test under ctest.
#include "harness_suites.hpp"
#include "service/harness/test_main.hpp"

int main(int argc, char** argv) { return harness::test_main(argc, argv, bench::trivial_suite()); }
