// Faults for the fixtures whose tests end their process: a write to a page
// that may not be written, and a dive past the end of the stack. Both raise
// SIGSEGV with no sanitizer check in front of them, as a fault in code under
// test would. With them, the sanitizer options that let their signals
// through to the harness.
//
// Include it from the one source file of a fixture, the one with its
// registry: SERVICE_FIXTURE_SANITIZER_OPTIONS defines functions.
#pragma once

#include <sys/mman.h>

#include <cstdlib>

// The sanitizers would turn these signals into reports and exits of their
// own; the harness is to see the signals as they come.
#define SERVICE_FIXTURE_SIGNALS \
  "handle_segv=0:handle_sigbus=0:handle_abort=0:handle_sigill=0:handle_sigfpe=0"

// Defines the options each sanitizer starts with: SERVICE_FIXTURE_SIGNALS,
// and for AddressSanitizer ADDRESS_OPTIONS after them, a string literal ("",
// or ":name=value" and more of the same).
#define SERVICE_FIXTURE_SANITIZER_OPTIONS(ADDRESS_OPTIONS)                            \
  extern "C" const char* __asan_default_options() {                                   \
    return SERVICE_FIXTURE_SIGNALS ADDRESS_OPTIONS;                                   \
  }                                                                                   \
  extern "C" const char* __tsan_default_options() { return SERVICE_FIXTURE_SIGNALS; } \
  extern "C" const char* __ubsan_default_options() { return SERVICE_FIXTURE_SIGNALS; }

namespace fixture {

// A page of memory that may be neither read nor written. Where none can be
// mapped, the process aborts rather than failing a check: the caller may be
// a forked child, where a check's exception would run on into the copy of
// the harness the child holds.
inline void* map_protected_page() {
  void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED) std::abort();
  return page;
}

// A real fault, on a page that may not be written: no sanitizer check
// stands in front of it, as one would before a null pointer.
[[noreturn]] inline void write_to_a_protected_page() {
  *static_cast<volatile int*>(map_protected_page()) = 1;
  std::abort();  // not reached
}

// Deep enough to overflow any stack; the depth check keeps it finite to
// the compiler, and the volatile frame keeps the calls.
inline int dive(int depth) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  if (depth == 1 << 30) return frame[0];
  return dive(depth + 1) + frame[0];
}

}  // namespace fixture
