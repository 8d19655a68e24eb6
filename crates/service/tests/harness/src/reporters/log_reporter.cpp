/*
 * Builds each result's line in full before the single write, so the sink never receives a verdict
 * without its name.
 */
#include "reporters/log_reporter.hpp"

#include <string>

namespace harness::internal {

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

}  // namespace harness::internal
