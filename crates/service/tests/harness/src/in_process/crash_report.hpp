// The crash line: when a test ends a process that runs tests on its own
// threads, by a fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT),
// exit(), quick_exit(), _exit() or _Exit(), one line on standard error names
// what ended it and the tests that were running:
//
//   error: signal 11 (SIGSEGV: segmentation fault) in test 'a' ends the process
//   error: signal 6 (SIGABRT: aborted) in test 'a' (also running: 'b') ends the process
//   error: signal 11 (SIGSEGV: segmentation fault) in a thread started by test 'a' ends the process
//   error: a call to exit(0) in test 'a' ends the process
//   error: a call to quick_exit in test 'a' (also running: 'b', 'c') ends the process
//   error: signal 6 (SIGABRT: aborted) while running 'a', 'b' ends the process
//
// "in test" names the test whose own thread it was, "in a thread started by
// test" the test that started the thread (test_threads.hpp); from any other
// thread, every test running is named. Before the line comes what the
// ending thread's test had captured (test_context.hpp), when reading it is
// safe: the thread was not in the middle of an append, and no other thread
// holds the output. After a signal's line the process
// dies of that signal as it would have without us, so the exit status and
// any core dump stay the signal's. An exit first lets out what the tests
// wrote to stdio's standard streams, then writes its line and ends the
// process at once with exit status 101 (kExitFailure): a run a test cut short
// never reads as a pass, and nothing that exit() would go on to destroy, the
// harness's own state included, is destroyed under the threads still
// running. When ends race, the first to claim the line writes it and the
// process ends as that line says.
//
// Only the process that installed the handlers writes the line: a child
// that a test forks (a death test) crashes or exits as it would have without
// us.
//
// A CrashReportWatch stands for a run of tests on threads: while one exists,
// exit() and its kin end the process with the line, from any number of
// threads at once (they are defined here in front of the C library's); once
// the last is gone, they do what they would have done. The first watch
// installs the handlers for the rest of the process; exit()'s, for the C
// library's own calls of it, are registered then, after every static object
// the harness needs was made, so they run before any is destroyed. A test's thread holds a
// CrashReportScope while the test runs, which gives the thread the alternate signal stack it is
// handed, so that a test that overflows its stack is still named.
//
// The handlers use async-signal-safe calls only, on text prepared before any
// signal (platform/signal_safe.hpp).
//
// Threading: watches and scopes are made and ended on any thread at once,
// without locks.
#pragma once

#include <cstddef>

#include "service/harness/descriptor.hpp"

namespace harness::internal {

class CrashReportWatch {
 public:
  CrashReportWatch();
  ~CrashReportWatch();
  CrashReportWatch(const CrashReportWatch&) = delete;
  CrashReportWatch& operator=(const CrashReportWatch&) = delete;
};

class CrashReportScope {
 public:
  // Installs `alternate_stack` (`alternate_size` bytes; none when null) as
  // the thread's alternate signal stack unless the thread has one already,
  // and leaves it installed for the rest of the thread's life: one call to
  // the system, and none when the thread ends.
  // REQUIRES: `test` outlives the scope; made and destroyed on one thread,
  // while a CrashReportWatch exists; `alternate_stack` stays mapped, and
  // used by nothing else, until the thread has ended.
  CrashReportScope(const TestDescriptor& test, void* alternate_stack, std::size_t alternate_size);
  ~CrashReportScope();
  CrashReportScope(const CrashReportScope&) = delete;
  CrashReportScope& operator=(const CrashReportScope&) = delete;

 private:
  std::size_t slot_;
  const TestDescriptor* previous_test_;
};

}  // namespace harness::internal
