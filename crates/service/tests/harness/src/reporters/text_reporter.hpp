// TextReporter: what the two plain-text reports (pretty and terse) share:
// the opening lines, the long-running notice on a line of its own, and the
// closing sections (successes when asked for, failures, a note on tests not
// started, the summary line). They differ only in how each test shows as it
// starts and finishes, which each one writes itself.
//
// A report that leaves a line open between events (terse's marks) says how
// to close it through close_open_line(), which the shared events call
// before they write a line of their own.
#pragma once

#include <string>

#include "model/report_events.hpp"
#include "reporters/format_reporter.hpp"

namespace harness::internal {

class TextReporter : public FormatReporter {
 public:
  void run_started(const RunStart& start) final;
  void test_running_long(const LongRunningNotice& notice) final;
  void run_finished(const RunSummary& summary) final;

 protected:
  using FormatReporter::FormatReporter;

  // The text that ends a line the report left open ("\n"), and forgets it;
  // empty when no line is open. The default: lines are always written whole.
  virtual std::string close_open_line() { return {}; }

  // What run_started() was told.
  [[nodiscard]] const RunStart& run_start() const { return start_; }

 private:
  RunStart start_;
};

}  // namespace harness::internal
