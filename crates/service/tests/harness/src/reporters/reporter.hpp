// Reporter: the narrow interface between a run and one report format.
//
// The runner calls it from the main thread only, in this order: run_started
// once; for each test, test_started (for ignored tests too) and later
// test_finished, possibly test_running_long in between; run_finished once.
// A reporter writes whole pieces to its OutputSink and keeps no other state
// that the runner relies on. Reporters live in reporters/, one per format.
#pragma once

#include "model/report_events.hpp"
#include "model/test_result.hpp"
#include "service/harness/descriptor.hpp"

namespace harness::internal {

// Every handler does nothing unless a format overrides it, so that a format
// names only the events it shows.
class Reporter {
 public:
  virtual ~Reporter() = default;
  virtual void run_started(const RunStart&) {}
  virtual void test_started(const TestDescriptor&) {}
  virtual void test_finished(const TestResult&) {}
  virtual void test_running_long(const LongRunningNotice&) {}
  virtual void run_finished(const RunSummary&) {}
};

}  // namespace harness::internal
