// A registry of tests that end their process from under the harness, or
// look as if they did: they exit, quick_exit and _exit, from one thread and
// from many at once, crash on threads of their own, race one end against
// another, and fork children that crash or exit. Run on
// threads, each must leave one line naming what ended the run and an exit
// status that says the same, never a pass; a forked child's end is its own.
// Every end here is deliberate. The sanitizers are to see the signals as
// they come, as with the crash fixture.

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <thread>
#include <vector>

#include "fixture_faults.hpp"
#include "service/harness/checks.hpp"
#include "service/harness/test_case.hpp"
#include "service/harness/test_main.hpp"

// A forked child that exits leaves the harness's memory unfreed, as any
// process that exits half-way does: no leak to report.
SERVICE_FIXTURE_SANITIZER_OPTIONS(":detect_leaks=0")

namespace {

// Set by the test that waits for the process to end, so that the one that
// ends it knows the other is running.
std::atomic<bool> another_test_runs{false};

// The status a forked child ends with, as waitpid reads it.
int status_of_child(void (*child)()) {
  const pid_t pid = ::fork();
  if (pid == 0) child();
  int status = 0;
  CHECK(pid > 0 && ::waitpid(pid, &status, 0) == pid);
  return status;
}

// Starts kEndingThreads threads that meet and then call `end` at once.
// More than the C library's handlers can be copied for: each must still
// meet the harness.
constexpr int kEndingThreads = 32;

void end_on_many_threads_at_once(void (*end)(int)) {
  std::barrier meeting(kEndingThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kEndingThreads; ++i) {
    threads.emplace_back([&meeting, end] {
      meeting.arrive_and_wait();
      end(0);
    });
  }
  for (auto& thread : threads) thread.join();
}

}  // namespace

SERVICE_TEST(exits_on_many_threads_at_once) { end_on_many_threads_at_once(&std::exit); }

SERVICE_TEST(quick_exits_on_many_threads_at_once) { end_on_many_threads_at_once(&std::quick_exit); }

// The ends that skip every handler of the C library's.
SERVICE_TEST(underscore_exits_with_status_0) { ::_exit(0); }

SERVICE_TEST(capital_exits_with_status_0) { std::_Exit(0); }

SERVICE_TEST(exits_with_status_0) {
  std::cout << "about to exit with status 0\n";
  std::exit(0);
}

// What it prints through stdio sits in the stream's buffer when it exits.
SERVICE_TEST(exits_with_status_3) {
  std::printf("printed before exit(3)\n");
  std::exit(3);
}

SERVICE_TEST(exits_while_another_test_runs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!another_test_runs.load() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::exit(0);
}

SERVICE_TEST(exits_on_a_thread_it_started) {
  std::thread([] { std::exit(0); }).join();
}

// Its thread faults at the moment it calls exit(3): either may end the
// process, and the line and the status must agree on which did.
SERVICE_TEST(exits_as_a_thread_it_started_crashes) {
  // The page is mapped beforehand, so that the fault is one instruction
  // away once both threads are ready.
  void* page = fixture::map_protected_page();
  std::atomic<bool> ready{false};
  std::thread faulting([&ready, page] {
    ready.store(true);
    *static_cast<volatile int*>(page) = 1;
  });
  while (!ready.load()) {
  }
  // A few microseconds more or less from run to run, so that the two ends
  // come in either order.
  const auto now = std::chrono::steady_clock::now();
  const auto offset = std::chrono::microseconds(now.time_since_epoch().count() / 1000 % 40);
  while (std::chrono::steady_clock::now() < now + offset) {
  }
  std::exit(3);
}

// A death test's way: children that crash and exit are this test's to
// wait for, and the run goes on.
SERVICE_TEST(forks_children_that_crash_and_exit) {
  const int crashed = status_of_child(fixture::write_to_a_protected_page);
  CHECK(WIFSIGNALED(crashed) && WTERMSIG(crashed) == SIGSEGV);
  const int exited = status_of_child([] { std::exit(7); });
  CHECK(WIFEXITED(exited) && WEXITSTATUS(exited) == 7);
}

SERVICE_TEST(overflows_the_stack_of_a_thread_it_started) {
  std::thread([] { std::printf("%d\n", fixture::dive(0)); }).join();
}

SERVICE_TEST(passes) {}

SERVICE_TEST(quick_exits) { std::quick_exit(0); }

SERVICE_TEST(runs_until_the_process_ends) {
  another_test_runs.store(true);
  std::this_thread::sleep_for(std::chrono::seconds(30));
  CHECK(!"the process was to end while this test ran");
}

constexpr harness::TestDescriptor TEST_REGISTRY[] = {
    SERVICE_TEST_ENTRY(capital_exits_with_status_0, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(exits_as_a_thread_it_started_crashes, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(exits_on_a_thread_it_started, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(exits_on_many_threads_at_once, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(exits_while_another_test_runs, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(exits_with_status_0, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(exits_with_status_3, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(forks_children_that_crash_and_exit, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(overflows_the_stack_of_a_thread_it_started, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(passes, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(quick_exits, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(quick_exits_on_many_threads_at_once, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(runs_until_the_process_ends, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(underscore_exits_with_status_0, harness::TestKind::unit),
};
static_assert(harness::in_name_order<TEST_REGISTRY>);

int main(int argc, char** argv) { return harness::test_main(argc, argv, TEST_REGISTRY); }
