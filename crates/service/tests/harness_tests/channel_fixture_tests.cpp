// A registry of tests that meddle with what the harness reads them through:
// they leave a process behind that keeps their output open, write on
// descriptors that are not theirs, and close every descriptor they did not
// open, as daemon code does. A harness must still see each test end when
// its process ends, and take its result from nothing but what it sent.
//
// `leaves_a_process_holding_its_output` is ignored: the process it leaves
// holds whatever output the run has for a while, so only a run that asks for
// it, and ends that process itself, runs it.

#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string_view>

#include "harness/checks.hpp"
#include "harness/test_case.hpp"
#include "harness/test_main.hpp"

namespace {

// How long the process a test leaves behind lives, unless ended sooner.
constexpr unsigned kLingeringSeconds = 15;

}  // namespace

SERVICE_TEST(leaves_a_process_holding_its_output) {
  const pid_t pid = ::fork();
  CHECK(pid >= 0);
  if (pid == 0) {
    ::sleep(kLingeringSeconds);
    ::_exit(0);
  }
  std::cout << "left a process behind\n";
}

constexpr harness::TestDescriptor TEST_REGISTRY[] = {
    harness::ignored(
        SERVICE_TEST_ENTRY(leaves_a_process_holding_its_output, harness::TestKind::unit),
        "its process outlives it; run only by a check that ends it"),
};
static_assert(harness::is_strictly_sorted(TEST_REGISTRY));

int main(int argc, char** argv) { return harness::test_main(argc, argv, TEST_REGISTRY); }
