// The JUnit XML report, for CI systems that read test results: written whole
// when the run finishes, since its counts stand before its test cases.
//
//   <testsuites> with one <testsuite> named after the executable, holding a
//   <testcase> per reported test in the order results came in: a failed one
//   with <failure message="FIRST LINE">PATH:LINE:COLUMN: FAILURE TEXT</failure>
//   (the location where the failure knows one: a failed check, another fatal
//   error; as compilers write it, so that tools link it to the source) and its
//   captured output in <system-out>; an ignored one with <skipped/>; a passed
//   one with its captured output only under --show-output. The schema CI
//   systems validate against allows no other attribute on <failure>.
//
// Every text goes through xml_text, so the report stays well-formed XML
// whatever bytes the tests wrote.
#pragma once

#include <string>
#include <vector>

#include "reporters/format_reporter.hpp"

namespace harness::internal {

class JunitReporter final : public FormatReporter {
 public:
  // `suite_name` names the suite and each test case's class.
  JunitReporter(OutputSink& out, const ReportStyle& style, std::string suite_name)
      : FormatReporter(out, style), suite_name_(std::move(suite_name)) {}

  void run_started(const RunStart& start) override;
  void test_finished(const TestResult& result) override;
  void run_finished(const RunSummary& summary) override;

 private:
  [[nodiscard]] std::string test_case(const TestResult& result) const;

  std::string suite_name_;
  std::string timestamp_;
  std::vector<std::string> test_cases_;  // XML of each reported test
};

}  // namespace harness::internal
