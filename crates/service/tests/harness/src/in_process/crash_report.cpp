#include "in_process/crash_report.hpp"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <mutex>

#include "running/signal_safe.hpp"
#include "running/signal_text.hpp"

namespace harness::internal {
namespace {

constexpr std::array kFatalSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// More tests than this running at once are counted, not named.
constexpr std::size_t kSlots = 256;

SignalSafeSlots<const TestDescriptor*, kSlots> running_tests;
std::atomic<std::size_t> unnamed_tests{0};
thread_local const TestDescriptor* this_threads_test = nullptr;
thread_local std::size_t this_threads_slot = kSlots;

PreparedSignalNames<kFatalSignals.size()> signal_names;

void append_running_tests(SignalSafeLine& line) {
  const bool own = this_threads_test != nullptr;
  bool listed = false;
  running_tests.for_each([&](std::size_t slot, const TestDescriptor* test) {
    if (own && slot == this_threads_slot) return;
    line.append(listed ? ", '" : own ? " (also running: '" : " while running '");
    line.append(test->name).append("'");
    listed = true;
  });
  if (const std::size_t more = unnamed_tests.load(std::memory_order_relaxed); more > 0) {
    line.append(listed || own ? " and " : " while running ").append_number(more).append(" more");
    listed = true;
  }
  if (own && listed) line.append(")");
  if (!own && !listed) line.append(" while no test was running");
}

void on_fatal_signal(int signal) {
  static std::atomic<bool> reporting{false};
  static thread_local bool reporting_here = false;
  if (!reporting.exchange(true)) {
    reporting_here = true;
    SignalSafeLine line;
    line.append("error: ").append(signal_names.of(signal));
    if (this_threads_test != nullptr)
      line.append(" in test '").append(this_threads_test->name).append("'");
    append_running_tests(line);
    line.append(" ends the process").write_to(STDERR_FILENO);
  } else if (!reporting_here) {
    // Another thread is writing the line, and ends the process when done;
    // give it the time to, in case it does not.
    const timespec pause{0, 200'000'000};
    nanosleep(&pause, nullptr);
  }
  end_with_default_action(signal);
}

void install_handlers() {
  signal_names.prepare(kFatalSignals);
  struct sigaction action {};
  action.sa_handler = on_fatal_signal;
  action.sa_flags = SA_ONSTACK;
  sigfillset(&action.sa_mask);  // nothing interrupts the line
  for (const int signal : kFatalSignals) sigaction(signal, &action, nullptr);
}

// Makes `memory` the calling thread's alternate signal stack unless it has
// one (a sanitizer may have given it one): the previous setting comes back
// from the same call, and is put back only when there was one.
void install_alternate_stack(void* memory, std::size_t size) {
  if (memory == nullptr) return;
  stack_t stack{};
  stack.ss_sp = memory;
  stack.ss_size = size;
  stack_t previous{};
  if (sigaltstack(&stack, &previous) != 0) return;
  if ((previous.ss_flags & SS_DISABLE) == 0) sigaltstack(&previous, nullptr);
}

}  // namespace

CrashReportScope::CrashReportScope(const TestDescriptor& test, void* alternate_stack,
                                   std::size_t alternate_size)
    : slot_(running_tests.claim(&test)), previous_test_(this_threads_test),
      previous_slot_(this_threads_slot) {
  static std::once_flag installed;
  std::call_once(installed, install_handlers);
  install_alternate_stack(alternate_stack, alternate_size);
  if (slot_ == kSlots) unnamed_tests.fetch_add(1, std::memory_order_relaxed);
  this_threads_test = &test;
  this_threads_slot = slot_;
}

CrashReportScope::~CrashReportScope() {
  this_threads_test = previous_test_;
  this_threads_slot = previous_slot_;
  if (slot_ == kSlots) unnamed_tests.fetch_sub(1, std::memory_order_relaxed);
  running_tests.release(slot_);
}

}  // namespace harness::internal
