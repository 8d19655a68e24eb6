/*
 * Writes one log line per finished test, and forwards each reporter event to several reporters,
 * one after another on the calling thread, in the order of the list.
 */
#include "harness/reporters/log_reporter.hpp"

#include <string>

namespace harness {

// The line is built whole and handed over in a single write. The verdict word carries its own
// trailing space, so the name follows directly.
void LogReporter::test_finished(const TestResult& result) {
  std::string line;
  switch (result.verdict) {
    case Verdict::passed: line = "ok "; break;
    case Verdict::failed: line = "failed "; break;
    case Verdict::ignored: line = "ignored "; break;
  }
  line += result.test->name;
  line += '\n';
  out_.write(line);
}

// Returns after the last reporter has; an exception from one keeps the later ones from seeing the
// event.
void FanOutReporter::run_started(const RunStart& start) {
  for (Reporter* reporter : reporters_) reporter->run_started(start);
}

void FanOutReporter::test_started(const TestDescriptor& test) {
  for (Reporter* reporter : reporters_) reporter->test_started(test);
}

void FanOutReporter::test_finished(const TestResult& result) {
  for (Reporter* reporter : reporters_) reporter->test_finished(result);
}

void FanOutReporter::test_running_long(const TestDescriptor& test) {
  for (Reporter* reporter : reporters_) reporter->test_running_long(test);
}

void FanOutReporter::run_finished(const RunSummary& summary) {
  for (Reporter* reporter : reporters_) reporter->run_finished(summary);
}

}  // namespace harness
