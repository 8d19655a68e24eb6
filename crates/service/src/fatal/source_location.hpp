// SourceLocation: the file, line and column of a point in the source, captured
// where a fatal error is raised or a check is written.
//
// `SourceLocation::current()` used as a default argument records the caller's
// position. With GCC that is the position of the call (or, through a macro, of
// the macro name); clang 14 on libstdc++ 12 has no std::source_location, so
// there the compiler builtins stand in and record the end of a macro
// invocation instead of its start. File paths are as the compiler saw them;
// the build maps the repository root away so that they read relative to it.
#pragma once

#if !defined(__clang__)
#include <source_location>
#endif

namespace service {

struct SourceLocation {
  const char* file = "";
  unsigned line = 0;
  unsigned column = 0;

#if defined(__clang__)
  static constexpr SourceLocation current(const char* file = __builtin_FILE(),
                                          unsigned line = __builtin_LINE(),
                                          unsigned column = __builtin_COLUMN()) noexcept {
    return {file, line, column};
  }
#else
  static constexpr SourceLocation current(
      std::source_location here = std::source_location::current()) noexcept {
    return {here.file_name(), here.line(), here.column()};
  }
#endif
};

}  // namespace service
