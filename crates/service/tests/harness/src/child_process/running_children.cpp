#include "child_process/running_children.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <time.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <mutex>

#include "platform/signal_safe.hpp"
#include "platform/signal_text.hpp"
#include "reporters/report_gate.hpp"

namespace harness::internal {
namespace {

constexpr std::array kStopSignals = {SIGINT, SIGTERM, SIGHUP};
// Beyond this many children at once, the rest run unregistered: a stop
// signal still ends the process, and PR_SET_PDEATHSIG ends them with it.
constexpr std::size_t kSlots = 1024;

SignalSafeSlots<pid_t, kSlots> child_pids;
std::array<std::atomic<const TestDescriptor*>, kSlots> child_tests{};
// Tests whose child is being started, not yet registered.
SignalSafeSlots<const TestDescriptor*, kSlots> starting_tests;

// Whether `test` is a registered child's.
bool registered(const TestDescriptor* test) {
  for (const auto& slot : child_tests) {
    if (slot.load(std::memory_order_acquire) == test) return true;
  }
  return false;
}

PreparedSignalNames<kStopSignals.size()> signal_names;

// Waits, a second at most, until `pid` has ended, without reaping it.
void await_killed(pid_t pid) {
  constexpr long kPauseNanoseconds = 100L * 1000;
  for (long waited = 0; waited < 1000L * 1000 * 1000; waited += kPauseNanoseconds) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
        info.si_pid == pid) {
      return;  // ended, or already reaped by its launcher
    }
    const timespec pause{0, kPauseNanoseconds};
    ::nanosleep(&pause, nullptr);
  }
}

// Kills every registered child, and names on `line` its test and each test
// whose child is still starting.
void kill_children_and_name_their_tests(SignalSafeLine& line) {
  bool listed = false;
  const auto name = [&](const TestDescriptor* test) {
    line.append(listed ? ", '" : "; tests stopped with it: '").append(test->name).append("'");
    listed = true;
  };
  child_pids.for_each([&](std::size_t slot, pid_t pid) {
    ::kill(pid, SIGKILL);
    const TestDescriptor* test = child_tests[slot].load(std::memory_order_acquire);
    if (test != nullptr) name(test);
  });
  // A test stays marked as starting until just after its registration.
  starting_tests.for_each([&](std::size_t, const TestDescriptor* test) {
    if (!registered(test)) name(test);
  });
}

void on_stop_signal(int signal) {
  static std::atomic<bool> stopping{false};
  static std::atomic<bool> told{false};
  // Put back for the code the signal interrupted, should it run again
  // before the signal ends the process.
  const int interrupted_errno = errno;
  if (!stopping.exchange(true)) {
    // First, so that nothing is reported from here on: not the tests the
    // stop kills, which would read as failed, nor any that end meanwhile.
    close_report_gate();
    SignalSafeLine line;
    line.append("error: ").append(signal_names.of(signal)).append(" stopped the run");
    kill_children_and_name_their_tests(line);
    // Nor what a test writes itself, with capture off.
    child_pids.for_each([](std::size_t, pid_t pid) { await_killed(pid); });
    line.write_to(STDERR_FILENO);
    told.store(true);
  } else {
    // Another stop signal, on another thread: the first says why, then ends
    // the process.
    for (int waited = 0; waited < 2000 && !told.load(); ++waited) {
      const timespec millisecond{0, 1000L * 1000};
      ::nanosleep(&millisecond, nullptr);
    }
  }
  end_with_default_action(signal);
  errno = interrupted_errno;
}

std::mutex guard_mutex;
std::size_t guards = 0;
std::array<struct sigaction, kStopSignals.size()> saved_actions{};

}  // namespace

StopSignalGuard::StopSignalGuard() {
  std::lock_guard lock(guard_mutex);
  if (guards++ > 0) return;
  signal_names.prepare(kStopSignals);
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigfillset(&action.sa_mask);
  for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
    sigaction(kStopSignals[i], nullptr, &saved_actions[i]);
    // A signal the process was started to ignore (nohup, a background job)
    // stays ignored, by it and by the children.
    if (saved_actions[i].sa_handler != SIG_IGN) sigaction(kStopSignals[i], &action, nullptr);
  }
}

StopSignalGuard::~StopSignalGuard() {
  std::lock_guard lock(guard_mutex);
  if (--guards > 0) return;
  for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
    sigaction(kStopSignals[i], &saved_actions[i], nullptr);
  }
}

ChildStarting::ChildStarting(const TestDescriptor& test) : slot_(starting_tests.claim(&test)) {}

ChildStarting::~ChildStarting() { starting_tests.release(slot_); }

ChildRegistration::ChildRegistration(pid_t pid, const TestDescriptor& test)
    : slot_(child_pids.claim(pid)) {
  if (slot_ < kSlots) child_tests[slot_].store(&test, std::memory_order_release);
}

void ChildRegistration::release() {
  if (slot_ >= kSlots) return;
  child_tests[slot_].store(nullptr, std::memory_order_release);
  child_pids.release(slot_);
  slot_ = kSlots;
}

}  // namespace harness::internal
