// The harness benchmark's 2,000 trivial tests as a test executable of its
// own, run whole from the shell (bench/outside.sh) beside the floor of named
// threads started side by side (bench/trivial_threads.cpp).
#include "harness_suites.hpp"
#include "service/harness/test_main.hpp"

int main(int argc, char** argv) { return harness::test_main(argc, argv, bench::trivial_suite()); }
