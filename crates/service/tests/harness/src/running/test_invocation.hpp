// Running one test body on the calling thread and turning however it ends
// into a verdict: a returned success, a returned failure text, a failed check
// or other fatal error, an uncaught exception of any type, or exhausted
// memory. Nothing escapes: a failing test never ends the process.
//
// Failures that end the body are reported with write_failure_report (so in
// the captured output); a returned failure text is appended to the output as
// a note. The test's expected failure, if any, is then applied.
#pragma once

#include <string>

#include "harness/descriptor.hpp"

namespace harness::internal {

struct InvocationResult {
  bool passed = false;
  std::string failure_message;  // when !passed
};

// REQUIRES: test.run is set. Writes only to the calling thread's streams.
InvocationResult invoke_test(const TestDescriptor& test);

}  // namespace harness::internal
