// UncapturedNotes: with capture off, writes the notes the harness adds after
// a test's output (TestResult::uncaptured_notes: how its process ended, its
// time limit) to its sink, standard error, where the test's own output went.
// It comes first among a run's reporters, so that a note reaches the console
// before the line that reports its test.
#pragma once

#include "reporters/console_output.hpp"
#include "reporters/reporter.hpp"

namespace harness::internal {

class UncapturedNotes final : public Reporter {
 public:
  // REQUIRES: `sink` outlives the reporter.
  explicit UncapturedNotes(OutputSink& sink) : sink_(sink) {}

  void test_finished(const TestResult& result) override {
    if (!result.uncaptured_notes.empty()) sink_.write(result.uncaptured_notes);
  }

 private:
  OutputSink& sink_;
};

}  // namespace harness::internal
