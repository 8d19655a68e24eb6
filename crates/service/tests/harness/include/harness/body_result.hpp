// BodyResult: what a test's run function returns, success or a failure text.
//
// A test's result travels through three stages, each a value of its own:
// the BodyResult its run function returns, the InvocationResult of running
// it (failed checks and exceptions caught, expected failures applied), and
// the TestResult the runner reports; a RunSummary closes the run.
//
// A RunFunction runs one test's body and returns its BodyResult; failed
// checks and other fatal errors leave it by exception.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace harness {

class BodyResult {
 public:
  static BodyResult success() { return BodyResult(); }
  static BodyResult failure(std::string text) { return BodyResult(std::move(text)); }

  [[nodiscard]] bool passed() const noexcept { return !failure_.has_value(); }
  // REQUIRES: !passed().
  [[nodiscard]] const std::string& failure_text() const { return *failure_; }

 private:
  BodyResult() = default;
  explicit BodyResult(std::string text) : failure_(std::move(text)) {}
  std::optional<std::string> failure_;
};

using RunFunction = BodyResult (*)();

}  // namespace harness
