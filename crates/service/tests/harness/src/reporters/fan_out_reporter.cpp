/*
 * Each event goes to the reporters synchronously and in list order, as a reference to the same
 * object, so one reporter is done with an event before the next sees it; with an empty list,
 * events are dropped.
 */
#include "reporters/fan_out_reporter.hpp"

namespace harness::internal {

void FanOutReporter::run_started(const RunStart& start) {
  for (Reporter* reporter : reporters_) reporter->run_started(start);
}

void FanOutReporter::test_started(const TestDescriptor& test) {
  for (Reporter* reporter : reporters_) reporter->test_started(test);
}

void FanOutReporter::test_finished(const TestResult& result) {
  for (Reporter* reporter : reporters_) reporter->test_finished(result);
}

void FanOutReporter::test_running_long(const LongRunningNotice& notice) {
  for (Reporter* reporter : reporters_) reporter->test_running_long(notice);
}

void FanOutReporter::run_finished(const RunSummary& summary) {
  for (Reporter* reporter : reporters_) reporter->run_finished(summary);
}

}  // namespace harness::internal
