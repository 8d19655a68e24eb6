// The --logfile log: one line per reported test, "ok NAME", "failed NAME" or
// "ignored NAME", in the order results came in.
#pragma once

#include "reporters/console_output.hpp"
#include "reporters/reporter.hpp"

namespace harness::internal {

class LogReporter final : public Reporter {
 public:
  explicit LogReporter(OutputSink& out) : out_(out) {}

  void test_finished(const TestResult& result) override;

 private:
  OutputSink& out_;
};

}  // namespace harness::internal
