#include "in_process/crash_report.hpp"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "running/signal_safe.hpp"
#include "running/signal_text.hpp"

namespace harness::internal {
namespace {

constexpr std::array kFatalSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// More tests than this running at once are counted, not named.
constexpr std::size_t kSlots = 256;
// Room for the handler's frame and its line, far above MINSIGSTKSZ.
constexpr std::size_t kAlternateStackBytes = std::size_t{64} * 1024;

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

// Alternate signal stacks, kept for the next test's thread once a test's is
// done with one: allocating one per thread would cost a short test more
// than the rest of the line's upkeep.
// Neither ever throws: without memory, a thread goes without a stack, or the
// stack goes back to the system.
class AlternateStacks {
 public:
  // Null when there is no memory for one.
  std::unique_ptr<char[]> take() noexcept {
    {
      std::lock_guard lock(mutex_);
      if (!spare_.empty()) {
        std::unique_ptr<char[]> stack = std::move(spare_.back());
        spare_.pop_back();
        return stack;
      }
    }
    return std::unique_ptr<char[]>(new (std::nothrow) char[kAlternateStackBytes]);
  }

  void give_back(std::unique_ptr<char[]> stack) noexcept {
    std::lock_guard lock(mutex_);
    try {
      spare_.push_back(std::move(stack));
    } catch (const std::bad_alloc&) {  // the stack is freed instead
    }
  }

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<char[]>> spare_;
};

AlternateStacks alternate_stacks;
thread_local char* this_threads_alternate_stack = nullptr;

// Gives the calling thread an alternate signal stack unless it has one (a
// sanitizer may have given it one); whether it did.
bool install_alternate_stack() {
  if (this_threads_alternate_stack != nullptr) return false;
  std::unique_ptr<char[]> memory = alternate_stacks.take();
  if (!memory) return false;
  stack_t stack{};
  stack.ss_sp = memory.get();
  stack.ss_size = kAlternateStackBytes;
  stack_t previous{};
  if (sigaltstack(&stack, &previous) != 0) {
    alternate_stacks.give_back(std::move(memory));
    return false;
  }
  if ((previous.ss_flags & SS_DISABLE) == 0) {
    sigaltstack(&previous, nullptr);
    alternate_stacks.give_back(std::move(memory));
    return false;
  }
  this_threads_alternate_stack = memory.release();
  return true;
}

void remove_alternate_stack() {
  stack_t off{};
  off.ss_flags = SS_DISABLE;
  sigaltstack(&off, nullptr);
  alternate_stacks.give_back(std::unique_ptr<char[]>(this_threads_alternate_stack));
  this_threads_alternate_stack = nullptr;
}

}  // namespace

CrashReportScope::CrashReportScope(const TestDescriptor& test)
    : slot_(running_tests.claim(&test)), previous_test_(this_threads_test),
      previous_slot_(this_threads_slot) {
  static std::once_flag installed;
  std::call_once(installed, install_handlers);
  owns_alternate_stack_ = install_alternate_stack();
  if (slot_ == kSlots) unnamed_tests.fetch_add(1, std::memory_order_relaxed);
  this_threads_test = &test;
  this_threads_slot = slot_;
}

CrashReportScope::~CrashReportScope() {
  this_threads_test = previous_test_;
  this_threads_slot = previous_slot_;
  if (slot_ == kSlots) unnamed_tests.fetch_sub(1, std::memory_order_relaxed);
  running_tests.release(slot_);
  if (owns_alternate_stack_) remove_alternate_stack();
}

}  // namespace harness::internal
