// The crash line: when a fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGABRT) ends a process that runs tests on its own threads, one line on
// standard error names the signal and the tests that were running, before
// the process dies of that signal as it would have without us:
//
//   error: signal 11 (SIGSEGV: segmentation fault) in test 'a' ends the process
//   error: signal 6 (SIGABRT: aborted) in test 'a' (also running: 'b') ends the process
//   error: signal 6 (SIGABRT: aborted) while running 'a', 'b' ends the process
//
// "in test" names the test whose thread received the signal; a signal on a
// thread a test started itself names every test running.
//
// A test's thread holds a CrashReportScope while the test runs. The first
// scope installs the handlers, for the rest of the process; a scope gives its
// thread the alternate signal stack it is handed, so that a test that
// overflows its stack is still named. The handler uses async-signal-safe calls only,
// on text prepared before any signal (signal_safe.hpp), then restores the
// default action and raises the signal again, so the exit status and any core
// dump stay those of the signal.
//
// Threading: scopes are made and ended on any thread at once, without locks.
#pragma once

#include <cstddef>

#include "harness/descriptor.hpp"

namespace harness::internal {

class CrashReportScope {
 public:
  // Installs `alternate_stack` (`alternate_size` bytes; none when null) as
  // the thread's alternate signal stack unless the thread has one already,
  // and leaves it installed for the rest of the thread's life: one call to
  // the system, and none when the thread ends.
  // REQUIRES: `test` outlives the scope; made and destroyed on one thread;
  // `alternate_stack` stays mapped, and used by nothing else, until the
  // thread has ended.
  CrashReportScope(const TestDescriptor& test, void* alternate_stack, std::size_t alternate_size);
  ~CrashReportScope();
  CrashReportScope(const CrashReportScope&) = delete;
  CrashReportScope& operator=(const CrashReportScope&) = delete;

 private:
  std::size_t slot_;
  const TestDescriptor* previous_test_;
  std::size_t previous_slot_;
};

}  // namespace harness::internal
