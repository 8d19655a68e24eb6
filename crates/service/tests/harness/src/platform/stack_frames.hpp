// Stack frames as a failure report shows them: which frames of a recorded
// stack a reader needs, how their function names read, and the text of the
// backtrace.
//
// A recorded stack runs from the taking of the backtrace, through the
// raising of the failure (service::raise_*, the harness's checks), the code
// that failed, down to whatever started the thread (the harness's runner,
// std::thread, the C library). The short form keeps the code that failed;
// the full form keeps everything below the taking of the backtrace.
//
// Pure functions of their arguments; thread-safe.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace harness::internal {

enum class BacktraceStyle { off, short_form, full };

// One frame of a stack. A frame of code inlined into another has a frame of
// its own, innermost first, all with the same `offset`.
struct StackFrame {
  std::string function{};     // demangled; empty when unknown
  std::string file{};         // as the debug information records it; empty when unknown
  unsigned line = 0;          // 0 when unknown
  std::string object{};       // path of the executable or shared library holding the code
  std::uintptr_t offset = 0;  // of the code within `object`
  bool in_main_executable = false;
};

// `function` with the spellings of the standard library's string types
// shortened to what source code says: "std::string" for
// std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >,
// "std::string_view" for std::basic_string_view<char, std::char_traits<char> >,
// and "std::" for "std::__cxx11::"; and a test's body named as the test:
// "remove()" for "service_test_remove::harness_test_body()", the struct and
// member function SERVICE_TEST defines for the test `remove`.
std::string readable_function_name(std::string function);

// The qualified name of a demangled function without the return type that
// names of template instances begin with: for
// "void harness::check_equal<int, int>(int const&, int const&)" it is the
// text from "harness::check_equal" on. Names without a return type come back
// whole.
std::string_view without_return_type(std::string_view function);

// The frames a report of `style` shows, innermost first. `frames` is the
// whole recorded stack, innermost first.
//   Both forms leave out the frames down to those of taking the backtrace
//   (capture_backtrace, and capture_backtrace_of_raise below it when a
//   raise takes it), and sanitizer interceptors above them.
//   short_form then also leaves out the frames that raise the failure
//   (service::raise_*, and anything in namespace harness:: above the first
//   other frame) and everything from the first frame in harness:: below the
//   code that failed (the harness's runner and what started its thread);
//   where that tells no failed code apart (a failure raised by the harness
//   itself), it keeps what full keeps. full keeps the rest. off keeps nothing.
std::vector<StackFrame> shown_frames(std::span<const StackFrame> frames, BacktraceStyle style);

// "stack backtrace:" and one numbered entry per frame: the function name
// (or "<unknown>"), then "at FILE:LINE" when known, otherwise the object
// and offset for frames outside the main executable or without a name.
// Ends with a note on what short_form leaves out, and with `resolver_note`
// as a note of its own when that is not empty.
std::string backtrace_text(std::span<const StackFrame> frames, BacktraceStyle style,
                           std::string_view resolver_note);

}  // namespace harness::internal
