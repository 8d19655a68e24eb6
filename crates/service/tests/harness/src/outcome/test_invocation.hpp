// Running one test body on the calling thread and turning however it ends
// into a verdict: a returned success, a returned failure text, a failed check
// or other fatal error, an uncaught exception of any type, or exhausted
// memory. Nothing escapes: a failing test never ends the process.
//
// Failures that end the body are reported with write_failure_report (so in
// the captured output); a returned failure text is appended to the output as
// a note. The test's expected failure, if any, is then applied.
//
// invoke_timed is how every executor calls a test: timed, and with a
// verdict even when memory runs out again while a failure is reported.
#pragma once

#include <chrono>
#include <string>
#include <utility>

#include "service/harness/descriptor.hpp"

namespace harness::internal {

struct InvocationResult {
  bool passed = false;
  std::string failure_message;  // when !passed
  // Where the failure happened ("PATH:LINE:COLUMN"), when a check or another
  // fatal error that knows its place ended the body; else empty.
  std::string failure_location;
};

// REQUIRES: test.run is set. Writes only to the calling thread's streams.
InvocationResult invoke_test(const TestDescriptor& test);

struct TimedInvocation {
  InvocationResult result;
  std::chrono::nanoseconds duration{0};
};

// Calls `invoke` (which returns invoke_test's result, from within whatever
// scopes the executor runs a test in) and times it. Never throws.
template <class Invoke>
TimedInvocation invoke_timed(Invoke&& invoke) noexcept {
  using Clock = std::chrono::steady_clock;
  // Made before the test, so that recording it later cannot need memory.
  std::string out_of_memory = "out of memory";
  TimedInvocation timed;
  const auto start = Clock::now();
  try {
    timed.result = std::forward<Invoke>(invoke)();
  } catch (...) {
    // invoke_test catches whatever the test throws; what reaches here is an
    // allocation failing again while the failure was being reported.
    timed.result.passed = false;
    timed.result.failure_message.swap(out_of_memory);
  }
  timed.duration = Clock::now() - start;
  return timed;
}

}  // namespace harness::internal
