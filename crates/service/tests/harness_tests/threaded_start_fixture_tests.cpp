// A registry whose executable has a second thread before its run begins,
// as one whose logger a static object's constructor starts. A copy of such
// a process could hold a lock that thread held, so its isolated tests'
// children must be started anew, not forked: its one test passes only in a
// child whose command line carries the child's marker, which only a child
// started anew has.

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "service/harness/checks.hpp"
#include "service/harness/test_case.hpp"
#include "service/harness/test_main.hpp"

namespace {

const bool kThreadStarted = [] {
  std::thread([] {
    for (;;) ::pause();
  }).detach();
  return true;
}();

std::string command_line() {
  std::ifstream file("/proc/self/cmdline");
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

}  // namespace

SERVICE_TEST(runs_in_a_child_started_anew) {
  CHECK(kThreadStarted);
  CHECK(command_line().find("run-one-test-for-parent") != std::string::npos);
}

constexpr harness::TestDescriptor TEST_REGISTRY[] = {
    SERVICE_TEST_ENTRY(runs_in_a_child_started_anew, harness::TestKind::unit),
};
static_assert(harness::in_name_order<TEST_REGISTRY>);

int main(int argc, char** argv) { return harness::test_main(argc, argv, TEST_REGISTRY); }
