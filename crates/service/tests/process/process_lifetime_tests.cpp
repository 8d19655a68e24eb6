// Tests of what a Process and a FileDescriptor do over their lives: once
// reaped or moved from they reach nothing, dropped unreaped they end their
// child, moved on they keep one descriptor open, a child reaped behind the
// Process's back is still seen to end, and the calls a signal interrupts
// are made again.
//
// Run with one test at a time (CMakeLists.txt passes --test-threads 1): the
// checks count this process's descriptors and children, and one sends
// signals to the test's own thread.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <variant>

#include "in_a_child.hpp"
#include "process/file_descriptor.hpp"
#include "process/spawn_plan.hpp"
#include "process_test_helpers.hpp"
#include "service/harness/checks.hpp"
#include "service/harness/test_case.hpp"
#include "service/harness/test_main.hpp"

namespace {

using process_tests::end_text;
using process_tests::open_descriptors;
using process_tests::read_end_text;
using process_tests::reaped;
using process_tests::shell;
using process_tests::started;
using service::FileDescriptor;
using service::Process;
using service::ProcessEnd;
using service::SpawnPlan;
using Clock = std::chrono::steady_clock;

}  // namespace

// kill() on a Process that holds no child any more must signal nothing:
// should its guard slip, kill(0, SIGKILL) would end every process of the
// caller's group. So it is tried in a child of the test's that leads a
// group of its own, which a slip ends alone.
SERVICE_TEST(a_process_reaped_or_moved_from_signals_nothing) {
  const std::string report = test_support::in_a_child([] {
    if (::setpgid(0, 0) != 0) return std::string("no group of its own");
    auto ended = shell("exit 0").spawn();
    auto sleeping = SpawnPlan("/bin/sleep", {"sleep", "30"}).spawn();
    if (ended.index() != 0 || sleeping.index() != 0) return std::string("not started");
    Process& reaped_one = std::get<Process>(ended);
    (void)reaped_one.wait();
    reaped_one.kill();
    Process moved_from = std::move(std::get<Process>(sleeping));
    Process moved_to = std::move(moved_from);
    moved_from.kill();
    std::string text = "survived; ids " + std::to_string(reaped_one.id()) + ", " +
                       std::to_string(moved_from.id()) + (moved_to.id() > 0 ? ", moved to" : "");
    moved_to.kill();
    return text + " " + end_text(moved_to.wait());
  });
  CHECK_EQ(report, "survived; ids 0, 0, moved to killed by 9");
}

SERVICE_TEST(a_process_dropped_before_it_is_reaped_kills_its_child_at_once) {
  const int descriptors = open_descriptors();
  pid_t dropped = 0;
  const auto start = Clock::now();
  {
    Process child = started(SpawnPlan("/bin/sleep", {"sleep", "30"}).output_pipe({1}));
    dropped = child.id();
  }
  CHECK(Clock::now() - start < std::chrono::seconds(10));
  CHECK(reaped(dropped));

  Process kept = started(SpawnPlan("/bin/sleep", {"sleep", "30"}));
  const pid_t assigned_over = kept.id();
  kept = started(shell("exit 5"));
  CHECK(Clock::now() - start < std::chrono::seconds(10));
  CHECK(reaped(assigned_over));
  CHECK_EQ(end_text(kept.wait()), "exited 5");
  CHECK_EQ(open_descriptors(), descriptors);
  CHECK(process_tests::no_children_left());
}

SERVICE_TEST(a_descriptor_moved_on_stays_open_once_and_leaves_its_source_closed) {
  const int before = open_descriptors();
  {
    FileDescriptor first(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    FileDescriptor second(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    const int second_fd = second.get();
    CHECK_EQ(open_descriptors(), before + 2);
    first = std::move(second);  // closes what `first` held
    CHECK_EQ(open_descriptors(), before + 1);
    CHECK_EQ(first.get(), second_fd);
    CHECK(!second.open());
    second.close();  // closes nothing: the descriptor is first's
    CHECK(::fcntl(second_fd, F_GETFD) != -1);
    FileDescriptor third(std::move(first));
    CHECK(!first.open());
    CHECK_EQ(third.get(), second_fd);
    FileDescriptor& same = third;
    third = std::move(same);  // onto itself: kept
    CHECK_EQ(third.get(), second_fd);
    CHECK_EQ(open_descriptors(), before + 1);
    const int released = third.release();
    CHECK(!third.open());
    CHECK_EQ(released, second_fd);
    CHECK_EQ(open_descriptors(), before + 1);
    ::close(released);
  }
  CHECK_EQ(open_descriptors(), before);
}

// Something else in the process may reap the child first (a waitpid(-1)
// of a library's): its end is still seen, with a process descriptor and
// without, and wait() says that the system could not tell how it ended.
SERVICE_TEST(a_child_reaped_behind_the_process_is_seen_to_end_unknown) {
  for (const bool descriptor : {true, false}) {
    std::cout << "case: " << (descriptor ? "with" : "without") << " a process descriptor\n";
    const SpawnPlan plan = shell("exit 3");
    Process child =
        descriptor ? started(plan) : process_tests::started_without_process_descriptor(plan);
    int status = 0;
    CHECK_EQ(::waitpid(child.id(), &status, 0), child.id());
    const auto start = Clock::now();
    const auto read = child.read_until_end(start + std::chrono::seconds(5));
    CHECK_EQ(read_end_text(read.end), "child ended");
    CHECK(Clock::now() - start < std::chrono::seconds(4));
    const ProcessEnd end = child.wait();
    CHECK_EQ(end.status, -1);
    CHECK_EQ(end_text(end), "unknown");
    CHECK_EQ(child.id(), 0);
  }
}

// The stop signals' handlers interrupt whatever a launcher waits in: a
// signal whose handler does not restart calls must not end the reading or
// the waiting early.
SERVICE_TEST(calls_a_signal_interrupts_are_made_again) {
  struct sigaction interrupt {};
  interrupt.sa_handler = [](int) {};
  struct sigaction before {};
  CHECK_EQ(::sigaction(SIGUSR1, &interrupt, &before), 0);
  std::atomic<bool> done{false};
  const pthread_t waiting = ::pthread_self();
  std::thread interrupter([&] {
    while (!done.load()) {
      ::pthread_kill(waiting, SIGUSR1);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  Process reading = started(shell("sleep 0.3; echo out").output_pipe({STDOUT_FILENO}));
  const service::ProcessOutput read = reading.read_until_end(std::nullopt);
  const ProcessEnd read_end = reading.wait();
  Process awaited = started(shell("sleep 0.3; exit 4"));
  const pid_t awaited_pid = awaited.id();
  awaited.await_end();
  siginfo_t info{};
  const bool ended =
      ::waitid(P_PID, static_cast<id_t>(awaited_pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
      info.si_pid == awaited_pid;
  const ProcessEnd awaited_end = awaited.wait();
  Process waited = started(shell("sleep 0.3; exit 5"));
  const ProcessEnd waited_end = waited.wait();
  done.store(true);
  interrupter.join();
  ::sigaction(SIGUSR1, &before, nullptr);
  CHECK_EQ(read_end_text(read.end), "child ended");
  CHECK_EQ(read.texts.front(), "out\n");
  CHECK_EQ(end_text(read_end), "exited 0");
  CHECK(ended);
  CHECK_EQ(end_text(awaited_end), "exited 4");
  CHECK_EQ(end_text(waited_end), "exited 5");
}

constexpr harness::TestDescriptor TEST_REGISTRY[] = {
    SERVICE_TEST_ENTRY(a_child_reaped_behind_the_process_is_seen_to_end_unknown,
                       harness::TestKind::unit),
    SERVICE_TEST_ENTRY(a_descriptor_moved_on_stays_open_once_and_leaves_its_source_closed,
                       harness::TestKind::unit),
    SERVICE_TEST_ENTRY(a_process_dropped_before_it_is_reaped_kills_its_child_at_once,
                       harness::TestKind::unit),
    SERVICE_TEST_ENTRY(a_process_reaped_or_moved_from_signals_nothing, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(calls_a_signal_interrupts_are_made_again, harness::TestKind::unit),
};
static_assert(harness::in_name_order<TEST_REGISTRY>);

int main(int argc, char** argv) { return harness::test_main(argc, argv, TEST_REGISTRY); }
