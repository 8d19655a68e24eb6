// TestSkipped: what a run-time skip (SKIP, checks.hpp) throws on a test's
// own thread to end the test as ignored. Caught only where the body is run
// (test_invocation.hpp); like service::FatalError it derives from no
// standard exception, so that a test's handlers of std::exception let it
// through, and the checks that catch whatever an expression throws let it
// through too.
#pragma once

#include <string>

namespace harness::internal {

struct TestSkipped {
  std::string reason;  // empty when none was given
};

}  // namespace harness::internal
