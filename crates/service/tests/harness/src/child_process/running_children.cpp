#include "child_process/running_children.hpp"

#include <signal.h>

#include <array>
#include <atomic>
#include <mutex>

#include "running/signal_safe.hpp"
#include "running/signal_text.hpp"

namespace harness::internal {
namespace {

constexpr std::array kStopSignals = {SIGINT, SIGTERM, SIGHUP};
// Beyond this many children at once, the rest run unregistered: a stop
// signal still ends the process, and PR_SET_PDEATHSIG ends them with it.
constexpr std::size_t kSlots = 1024;

SignalSafeSlots<pid_t, kSlots> child_pids;
std::array<std::atomic<const TestDescriptor*>, kSlots> child_tests{};
PreparedSignalNames<kStopSignals.size()> signal_names;

void on_stop_signal(int signal) {
  static std::atomic<bool> stopping{false};
  if (!stopping.exchange(true)) {
    SignalSafeLine line;
    line.append("error: ").append(signal_names.of(signal)).append(" stopped the run");
    bool listed = false;
    child_pids.for_each([&](std::size_t slot, pid_t pid) {
      ::kill(pid, SIGKILL);
      const TestDescriptor* test = child_tests[slot].load(std::memory_order_acquire);
      if (test == nullptr) return;
      line.append(listed ? ", '" : "; tests stopped with it: '").append(test->name).append("'");
      listed = true;
    });
    line.write_to(STDERR_FILENO);
  }
  end_with_default_action(signal);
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
