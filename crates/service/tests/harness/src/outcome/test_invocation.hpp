// Running one test body on the calling thread and turning however it ends
// into a verdict: a returned success, a returned failure text, a failed check
// or other fatal error, an uncaught exception of any type, exhausted memory,
// or a skip. Nothing escapes: a failing test never ends the process.
//
// Failures that end the body are reported as the test's (test_failures.hpp:
// so in the captured output, after any reported before by the checks that
// let the test go on and by the threads it started); a returned failure
// text is appended to the output as a note. The test fails when any failure
// was recorded, with the first one's text and place, a skip included; once
// the body has ended, the test's record of failures is closed. The test's
// expected failure, if any, is then applied; a skipped test stays skipped.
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
  // The body skipped the test (neither passed nor failed), with the reason
  // it gave, empty when none.
  bool skipped = false;
  std::string skip_reason{};
};

// Inside a handler, on the test's thread: the end of a body that the
// exception being handled ended, reported and recorded as the test's failure
// (or taken as its skip).
InvocationResult end_by_handled_exception(const TestDescriptor& test);

// The end of a body that returned `result`, a failure: its note written, and
// recorded as the test's failure.
InvocationResult end_by_returned_failure(const BodyResult& result);

// Thrown through the run function by a body that reported how it ended
// itself (a fixture test's steps, after their tear-down): invoke_test takes
// `result` as the body's end.
struct BodyEnded {
  InvocationResult result;
};

// REQUIRES: test.run is set; the calling thread is bound to the test's own
// context (test_context.hpp), or to none. Writes only to the calling
// thread's streams.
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
