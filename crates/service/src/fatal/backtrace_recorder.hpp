// The backtrace recorder: how raise_fatal records the stack of a raise.
//
// Raising a fatal error needs no stacks, and reading one needs a symbolizer
// and a child process to run it, which a store has no use for. So this
// library records none by itself: whatever runs units of work and reports
// their failures (the test harness) installs a recorder, once, before the
// first unit of work runs. In a process without one, raise_fatal records
// nothing and FatalError::backtrace() is empty.
//
// Threading: installing and reading are atomic, and thread-safe against
// each other. A recorder, once installed, stays for the rest of the process;
// it is called on whichever thread raises, so it must be safe on any thread.
#pragma once

#include <string>

namespace service {

// Returns the calling thread's stack as a failure report shows it, or an
// empty text when it records none (backtraces are turned off). Called by
// raise_fatal before it throws; may allocate and take milliseconds, must not
// raise a fatal error itself.
using BacktraceRecorder = std::string (*)();

// Makes `recorder` the one raise_fatal calls. Returns true when it is that
// one now (none was installed, or this same one was), false when another was
// installed before it, which then stays.
// REQUIRES: `recorder` is not null.
[[nodiscard]] bool install_backtrace_recorder(BacktraceRecorder recorder) noexcept;

// The recorder raise_fatal calls; null until one is installed.
[[nodiscard]] BacktraceRecorder installed_backtrace_recorder() noexcept;

}  // namespace service
