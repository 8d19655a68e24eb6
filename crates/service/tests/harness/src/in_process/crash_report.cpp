#include "in_process/crash_report.hpp"

#include <signal.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <mutex>

#include "in_process/test_threads.hpp"
#include "in_process/wide_output.hpp"
#include "outcome/test_context.hpp"
#include "platform/next_symbol.hpp"
#include "platform/signal_safe.hpp"
#include "platform/signal_text.hpp"
#include "platform/start_signals.hpp"
#include "service/harness/test_main.hpp"

// A sanitizer linked into the executable defines its interceptor of _exit
// under this name; one in a shared runtime is found after ours.
// NOLINTNEXTLINE(bugprone-reserved-identifier,readability-identifier-naming)
extern "C" void __interceptor__exit(int status) __attribute__((weak));

namespace harness::internal {
namespace {

constexpr std::array kFatalSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// More tests than this running at once are counted, not named.
constexpr std::size_t kSlots = 256;
// exit() and its kin are defined below in front of the C library's, which
// sees every call made by name. The C library's own calls of exit() (error()
// and err() with a status, say) do not come through them: handlers
// registered with it catch those. exit() is no more safe from several
// threads than from one: the C library hands each thread that calls it the
// next of the handlers left, so there are several copies.
constexpr int kExitHandlerCopies = 8;

// All of it is trivially destructible, so none of it goes away before the
// process does, whatever runs at its exit.
SignalSafeSlots<const TestDescriptor*, kSlots> running_tests;
std::atomic<std::size_t> unnamed_tests{0};
std::atomic<int> watches{0};
std::atomic<pid_t> harness_process{0};
PreparedSignalNames<kFatalSignals.size()> signal_names;

// How the process ends, once a line has claimed it: by that signal, or
// (kByExitStatus) with kExitFailure.
constexpr int kByExitStatus = -1;
std::atomic<int> claimed_end{0};

bool in_the_harness_process() {
  return ::getpid() == harness_process.load(std::memory_order_relaxed);
}

// Claims the line for `end`; false, with `end` set to the claim that was
// there, when another end wrote or is writing it.
bool claim_the_line(int& end) {
  int none = 0;
  if (claimed_end.compare_exchange_strong(none, end)) return true;
  end = none;
  return false;
}

// Ends the process as the line said: a signal with its default action
// (unblocked, in case the calling thread blocks it), else exit status 101.
void end_as_claimed(int end) {
  if (end != kByExitStatus) {
    end_with_default_action(end);
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, end);
    pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
  }
  end_process_raw(kExitFailure);
}

// Another thread is writing the line and ends the process when done; give it
// the time to, in case it does not, then end as its line says.
void end_after_the_line(int end) {
  const timespec pause{0, 200'000'000};
  nanosleep(&pause, nullptr);
  end_as_claimed(end);
}

void append_running_tests(SignalSafeLine& line, const TestDescriptor* named) {
  bool listed = false;
  running_tests.for_each([&](std::size_t, const TestDescriptor* test) {
    if (test == named) return;
    line.append(listed ? ", '" : named != nullptr ? " (also running: '" : " while running '");
    line.append(test->name).append("'");
    listed = true;
  });
  if (const std::size_t more = unnamed_tests.load(std::memory_order_relaxed); more > 0) {
    line.append(listed || named != nullptr ? " and " : " while running ")
        .append_number(more)
        .append(" more");
    listed = true;
  }
  if (named != nullptr && listed) line.append(")");
  if (named == nullptr && !listed) line.append(" while no test was running");
}

// "error: WHAT in test 'a' (also running: ...) ends the process", with
// `what` appended by `describe`.
template <class Describe>
void write_line(Describe describe) {
  SignalSafeLine line;
  line.append("error: ");
  describe(line);
  const TestDescriptor* named = this_threads_test();
  if (named != nullptr) {
    line.append(" in test '").append(named->name).append("'");
  } else if ((named = test_that_started_this_thread()) != nullptr) {
    line.append(" in a thread started by test '").append(named->name).append("'");
  }
  append_running_tests(line, named);
  line.append(" ends the process").write_to(STDERR_FILENO);
}

void on_fatal_signal(int signal) {
  static thread_local bool reporting_here = false;
  if (!in_the_harness_process() || reporting_here) {
    end_with_default_action(signal);
    return;
  }
  int end = signal;
  if (!claim_the_line(end)) end_after_the_line(end);
  reporting_here = true;
  write_this_threads_output_for_crash(STDERR_FILENO);
  write_line([signal](SignalSafeLine& line) { line.append(signal_names.of(signal)); });
  // Raised again once the handler returns, when the signal is unblocked.
  end_with_default_action(signal);
}

// The calls that end the process with a status.
enum class ExitCall { exit, quick_exit, underscore_exit, capital_exit };

void append_exit_call(SignalSafeLine& line, ExitCall call, int status) {
  if (call == ExitCall::quick_exit) {
    line.append("a call to quick_exit");
    return;
  }
  line.append(call == ExitCall::exit              ? "a call to exit("
              : call == ExitCall::underscore_exit ? "a call to _exit("
                                                  : "a call to _Exit(");
  if (status < 0) line.append("-");
  const long long value = status;
  line.append_number(static_cast<std::size_t>(value < 0 ? -value : value)).append(")");
}

// A call to end the process with `status` while tests run: the line, and
// the end with status 101. Returns, to let the call go on, while no watch
// exists and in any other process than the harness's (a forked child).
void on_exit_call(ExitCall call, int status) noexcept {
  if (watches.load() == 0 || !in_the_harness_process()) return;
  int end = kByExitStatus;
  if (!claim_the_line(end)) end_after_the_line(end);
  // The test's thread takes SIGPIPE as the process was started with it; a
  // closed pipe on standard error must not end the process before it ends
  // with the status the line gives. Nothing unblocks it again.
  block_broken_pipe_signal();
  if (call == ExitCall::exit || call == ExitCall::quick_exit) {
    // What the tests wrote through buffered stdio before they ended the
    // process comes out before the line, as exit() would have let it; the
    // streams are never destroyed before the process is gone.
    std::fflush(stdout);
    std::fflush(stderr);
    flush_wide_output();
  }
  write_this_threads_output_for_crash(STDERR_FILENO);
  write_line([call, status](SignalSafeLine& line) { append_exit_call(line, call, status); });
  end_process_raw(kExitFailure);
}

using EndProcess = void (*)(int);
constinit NextDefinition<EndProcess> next_exit{"exit", nullptr};
constinit NextDefinition<EndProcess> next_quick_exit{"quick_exit", nullptr};
// _Exit is _exit under another name; a sanitizer intercepts the one.
constinit NextDefinition<EndProcess> next_underscore_exit{"_exit", &__interceptor__exit};

// `call` as made: the line while tests run, else what the process would
// have done without us.
[[noreturn]] void end_as_called(ExitCall call, int status) noexcept {
  on_exit_call(call, status);
  NextDefinition<EndProcess>& next = call == ExitCall::exit         ? next_exit
                                     : call == ExitCall::quick_exit ? next_quick_exit
                                                                    : next_underscore_exit;
  if (const EndProcess end = next.get()) end(status);
  end_process_raw(status);
}

void install_handlers() {
  // Looked up now: the first call may come from a forked child, or with the
  // loader's lock held by a thread that crashed.
  next_exit.get();
  next_quick_exit.get();
  next_underscore_exit.get();
  harness_process.store(::getpid());
  signal_names.prepare(kFatalSignals);
  struct sigaction action {};
  action.sa_handler = on_fatal_signal;
  action.sa_flags = SA_ONSTACK;
  sigfillset(&action.sa_mask);  // nothing interrupts the line
  for (const int signal : kFatalSignals) sigaction(signal, &action, nullptr);
  for (int copy = 0; copy < kExitHandlerCopies; ++copy) {
    ::on_exit([](int status, void*) { on_exit_call(ExitCall::exit, status); }, nullptr);
    ::at_quick_exit([] { on_exit_call(ExitCall::quick_exit, 0); });
  }
}

}  // namespace

CrashReportWatch::CrashReportWatch() {
  static std::once_flag installed;
  std::call_once(installed, install_handlers);
  watches.fetch_add(1);
}

CrashReportWatch::~CrashReportWatch() { watches.fetch_sub(1); }

CrashReportScope::CrashReportScope(const TestDescriptor& test, void* alternate_stack,
                                   std::size_t alternate_size)
    : slot_(running_tests.claim(&test)), previous_test_(set_this_threads_test(&test)) {
  install_alternate_signal_stack(alternate_stack, alternate_size);
  if (slot_ == kSlots) unnamed_tests.fetch_add(1, std::memory_order_relaxed);
}

CrashReportScope::~CrashReportScope() {
  set_this_threads_test(previous_test_);
  if (slot_ == kSlots) unnamed_tests.fetch_sub(1, std::memory_order_relaxed);
  running_tests.release(slot_);
}

}  // namespace harness::internal

// The calls that end the process with a status: while tests run, the line
// and status 101, whichever thread and however many call at once; else
// what they would have done.
extern "C" void exit(int status) noexcept {
  harness::internal::end_as_called(harness::internal::ExitCall::exit, status);
}

extern "C" void quick_exit(int status) noexcept {
  harness::internal::end_as_called(harness::internal::ExitCall::quick_exit, status);
}

extern "C" void _exit(int status) {
  harness::internal::end_as_called(harness::internal::ExitCall::underscore_exit, status);
}

extern "C" void _Exit(int status) noexcept {
  harness::internal::end_as_called(harness::internal::ExitCall::capital_exit, status);
}
