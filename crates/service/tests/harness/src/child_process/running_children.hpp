// The child processes this process has running for tests, and what becomes
// of them when the process is told to stop.
//
// While a StopSignalGuard exists, SIGINT, SIGTERM and SIGHUP (those the
// process was not started to ignore) end the run: a handler closes the
// report gate (report_gate.hpp), so that nothing more is reported, kills
// every registered child with SIGKILL and waits for them to end, writes one
// line on standard error naming the signal and the tests it stopped, puts
// back the default action and raises the signal again, so the process ends
// as the signal would have ended it:
//
//   error: signal 2 (SIGINT: interrupt) stopped the run; tests stopped with it: 'a', 'b'
//
// The handler uses async-signal-safe calls only (platform/signal_safe.hpp).
//
// A child is registered from its start until it has ended but before it is
// reaped: a zombie keeps its process id, so the handler can never kill a
// process that took over the id of a child already gone. Its test is
// marked as starting (ChildStarting) from before its spawn until then, so
// that a stop in between still names it; such a child, which the handler
// cannot kill without its id, dies with the process (PR_SET_PDEATHSIG,
// which it sets before its test runs) or sees its parent gone and ends.
//
// Threading: registrations come and go on any thread without locks; guards
// may be made and destroyed on any thread, and the last guard to go puts
// back the actions that were there before the first.
#pragma once

#include <sys/types.h>

#include <cstddef>

#include "service/harness/descriptor.hpp"

namespace harness::internal {

class StopSignalGuard {
 public:
  StopSignalGuard();
  ~StopSignalGuard();
  StopSignalGuard(const StopSignalGuard&) = delete;
  StopSignalGuard& operator=(const StopSignalGuard&) = delete;
};

class ChildStarting {
 public:
  // REQUIRES: `test` outlives it.
  explicit ChildStarting(const TestDescriptor& test);
  ~ChildStarting();
  ChildStarting(const ChildStarting&) = delete;
  ChildStarting& operator=(const ChildStarting&) = delete;

 private:
  std::size_t slot_;
};

class ChildRegistration {
 public:
  // REQUIRES: `test` outlives the registration.
  ChildRegistration(pid_t pid, const TestDescriptor& test);
  ~ChildRegistration() { release(); }
  ChildRegistration(const ChildRegistration&) = delete;
  ChildRegistration& operator=(const ChildRegistration&) = delete;

  // Ends the registration early. REQUIRES: the child is not reaped yet.
  void release();

 private:
  std::size_t slot_;
};

}  // namespace harness::internal
