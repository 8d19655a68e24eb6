// TestEnd: what an executor reports of a test once it has ended. Facts only:
// the body's own result when one came back, how the test's process ended
// when it had one, whether the executor stopped it at its time limit, and
// what it wrote. The verdict is made from them in one place (verdict.hpp).
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "outcome/test_invocation.hpp"
#include "service/harness/descriptor.hpp"

namespace harness::internal {

struct TestEnd {
  const TestDescriptor* test = nullptr;
  // The body's result and its time, absent when none came back: the test's
  // process ended within the body, or its record was lost.
  std::optional<TimedInvocation> body;
  // For a test run in a process of its own: how that process ended, as
  // waitpid gives it.
  std::optional<int> process_status;
  // The executor killed the test at its kind's critical time limit.
  bool stopped_at_limit = false;
  // No body result came because the test, once finished, had closed the
  // descriptor it was to come back on, as its process told.
  bool record_closed = false;
  // The body's failure would carry the backtrace hint, had its process not
  // held the hint back for the run to give (backtrace_hint.hpp).
  bool wants_backtrace_hint = false;
  // What the test wrote to the captured streams; empty when capture is off.
  std::string captured_output;
  // From the test's start to its end as the executor saw it.
  std::chrono::nanoseconds elapsed{0};
};

}  // namespace harness::internal
