// Backtraces for fatal errors: the stack where a failure is raised, as the
// harness's failure report shows it.
//
// record_backtraces_of_raises installs the taking of one as the recorder of
// fatal errors (fatal/backtrace_recorder.hpp); the harness does so before it
// runs any test. Recording is off unless the environment variable
// SERVICE_BACKTRACE is set to a value other than "" and "0"; the variable is
// read once per process. "full" records every frame below the taking of the
// backtrace; any other value the short form, from the code that failed down
// to the test (see stack_frames.hpp). Frames carry function, file and line
// where addr2line can read them from the executable's debug information
// (symbolizer.hpp), and otherwise the names of the dynamic symbol table (the
// build links test executables with theirs).
#pragma once

#include <string>

#include "platform/stack_frames.hpp"

namespace harness::internal {

// The name of the variable that turns backtraces on.
inline constexpr const char* kBacktraceVariable = "SERVICE_BACKTRACE";

// The style a value of SERVICE_BACKTRACE asks for; `value` is null when the
// variable is unset.
BacktraceStyle backtrace_style_of(const char* value);

// The style this process's SERVICE_BACKTRACE asks for. Thread-safe.
BacktraceStyle backtrace_style();

// True when backtrace_style() is not off. Thread-safe.
bool backtraces_enabled();

// The demangled form of a C++ symbol or type name, or `name` itself when it
// is not a mangled one.
std::string demangle(const char* name);

// The calling thread's stack in `style` (see backtrace_text in
// stack_frames.hpp), innermost frame first; empty for BacktraceStyle::off.
// Runs addr2line and waits for it, so it takes milliseconds.
std::string capture_backtrace(BacktraceStyle style);

// capture_backtrace in this process's style (backtrace_style()): the
// recorder of the stacks of fatal errors (fatal/backtrace_recorder.hpp).
std::string capture_backtrace_of_raise();

// Installs capture_backtrace_of_raise as the recorder of fatal errors, so
// that every one raised from now on carries its stack when SERVICE_BACKTRACE
// asks for one. A recorder installed before stays. Thread-safe; called by the
// harness before it runs any test.
void record_backtraces_of_raises() noexcept;

}  // namespace harness::internal
