// InProcessExecutor: runs each test in this process, on a thread of its own
// named after the test, with what the thread writes to std::cout, std::cerr
// and std::clog captured into the test's result (capture.hpp).
//
// While it exists and capture is on, the standard streams are routed through
// the capture buffers. `alone`: tests run one at a time, so the streams'
// state is put back after each test for the next one.
//
// REQUIRES: created and destroyed while no test thread runs.
#pragma once

#include <memory>
#include <optional>

#include "harness/internal/capture.hpp"
#include "harness/internal/test_executor.hpp"

namespace harness::internal {

class InProcessExecutor final : public TestExecutor {
 public:
  InProcessExecutor(bool capture, bool alone);

  std::variant<std::unique_ptr<RunningTest>, StartFailure> start(
      const TestDescriptor& test) override;

 private:
  bool capture_;
  bool alone_;
  std::optional<CaptureRouter> router_;
};

}  // namespace harness::internal
