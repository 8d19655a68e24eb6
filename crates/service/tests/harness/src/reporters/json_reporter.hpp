// The JSON report: one JSON object per line, one line per event, each
// written whole as the event happens.
//
//   {"event":"run_started","test_count":N[,"shuffle_seed":S]}
//   {"event":"test_started","name":NAME}
//   {"event":"test_finished","name":NAME,"outcome":"passed"|"failed"|"ignored",
//    "duration_seconds":T,"output":CAPTURED[,"failure":TEXT
//    [,"failure_location":"PATH:LINE:COLUMN"]][,"ignore_message":TEXT]
//    [,"time_limit":"warning"|"critical"]}
//   {"event":"test_running_long","name":NAME,"seconds":S}
//   {"event":"run_finished","outcome":"ok"|"failed","passed":N,"failed":N,
//    "ignored":N,"measured":N,"filtered_out":N,"duration_seconds":T}
//
// "output" is the test's captured output ("" when capture is off); "failure"
// is the failure text of a failed test, and "failure_location" where it
// failed, when the failure knows it (a failed check, another fatal error):
// the place the console's report names after "failed at" and the JUnit
// report starts its failure text with, as compilers write it. A crash, an
// exit or an uncaught exception knows none. "time_limit" appears with
// --report-time for a test over its kind's warning or critical limit.
// Durations are seconds, as numbers; "seconds" of a long-running notice is
// its threshold in whole seconds.
#pragma once

#include "reporters/format_reporter.hpp"

namespace harness::internal {

class JsonReporter final : public FormatReporter {
 public:
  JsonReporter(OutputSink& out, const ReportStyle& style) : FormatReporter(out, style) {}

  void run_started(const RunStart& start) override;
  void test_started(const TestDescriptor& test) override;
  void test_finished(const TestResult& result) override;
  void test_running_long(const LongRunningNotice& notice) override;
  void run_finished(const RunSummary& summary) override;
};

}  // namespace harness::internal
