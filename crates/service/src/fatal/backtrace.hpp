// Backtraces for fatal errors.
//
// Recording is off unless the environment variable SERVICE_BACKTRACE is set to
// a value other than "0"; the variable is read once per process. Frames are
// named by their demangled function names where the executable exports its
// symbols (the build links test executables with their dynamic symbol table).
#pragma once

#include <string>

namespace service {

// The name of the variable that turns backtraces on.
inline constexpr const char* kBacktraceVariable = "SERVICE_BACKTRACE";

// True when SERVICE_BACKTRACE is set to anything but "0". Thread-safe.
bool backtraces_enabled();

// The demangled form of a C++ symbol or type name, or `name` itself when it
// is not a mangled one.
std::string demangle(const char* name);

// The calling thread's stack, one numbered, demangled frame per line, the
// innermost first, starting below the frames of the service::raise_*
// functions when called from them.
std::string capture_backtrace();

}  // namespace service
