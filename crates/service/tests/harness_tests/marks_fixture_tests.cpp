// A registry of tests alike: each looks for the marks that a test run
// before it in the same process would have left there (a static object's
// state, a variable of the environment, a signal's action, the signal
// mask, an open descriptor), fails on the first it finds, and leaves them
// all. Run one at a time in one process, every test but the first fails;
// run each in a process of its own, made however, every test passes, and
// only then.

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>

#include "service/harness/checks.hpp"
#include "service/harness/test_case.hpp"
#include "service/harness/test_main.hpp"

namespace {

constexpr const char* kMarkVariable = "MARKS_FIXTURE_MARK";
// Far above what the harness and the tests open, below the record's place.
constexpr int kMarkDescriptor = 900;

int tests_run_here = 0;

bool signal_action_is_default(int signal) {
  struct sigaction action {};
  return ::sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_DFL;
}

bool signal_blocked(int signal) {
  sigset_t mask;
  ::pthread_sigmask(SIG_SETMASK, nullptr, &mask);
  return sigismember(&mask, signal) == 1;
}

void find_no_mark_then_leave_them() {
  CHECK_EQ(tests_run_here, 0);
  CHECK(std::getenv(kMarkVariable) == nullptr);
  CHECK(signal_action_is_default(SIGUSR1));
  CHECK(!signal_blocked(SIGUSR2));
  CHECK(::fcntl(kMarkDescriptor, F_GETFD) == -1);

  ++tests_run_here;
  ::setenv(kMarkVariable, "1", 1);
  ::signal(SIGUSR1, SIG_IGN);
  sigset_t usr2;
  sigemptyset(&usr2);
  sigaddset(&usr2, SIGUSR2);
  // Blocked process-wide as a test would by blocking it on every thread:
  // the mask a forked copy of this thread takes with it.
  ::pthread_sigmask(SIG_BLOCK, &usr2, nullptr);
  ::dup2(STDIN_FILENO, kMarkDescriptor);
}

}  // namespace

SERVICE_TEST(first_finds_its_process_unmarked) { find_no_mark_then_leave_them(); }
SERVICE_TEST(second_finds_its_process_unmarked) { find_no_mark_then_leave_them(); }
SERVICE_TEST(third_finds_its_process_unmarked) { find_no_mark_then_leave_them(); }

constexpr harness::TestDescriptor TEST_REGISTRY[] = {
    SERVICE_TEST_ENTRY(first_finds_its_process_unmarked, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(second_finds_its_process_unmarked, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(third_finds_its_process_unmarked, harness::TestKind::unit),
};
static_assert(harness::in_name_order<TEST_REGISTRY>);

int main(int argc, char** argv) { return harness::test_main(argc, argv, TEST_REGISTRY); }
