// Tests of the terse and JUnit reports as their reporters write them, fed
// events directly: where the terse report's lines of marks break and close,
// its note on tests that fail-fast left unstarted, and the values of the
// JUnit report that its approved texts normalise away (its time, its host)
// or never show (a passed test's output under --show-output).

#include <sched.h>
#include <unistd.h>

#include <climits>
#include <ctime>
#include <iostream>
#include <string>
#include <string_view>

#include "reporters/console_output.hpp"
#include "reporters/junit_reporter.hpp"
#include "reporters/terse_reporter.hpp"
#include "service/harness/checks.hpp"
#include "service/harness/test_case.hpp"
#include "service/harness/test_main.hpp"

namespace {

using harness::internal::RunSummary;
using harness::internal::StringOutput;
using harness::internal::TestResult;
using harness::internal::Verdict;

constexpr harness::TestDescriptor named(std::string_view name) {
  harness::TestDescriptor test;
  test.name = name;
  return test;
}

TestResult result_of(const harness::TestDescriptor& test, Verdict verdict) {
  TestResult result;
  result.test = &test;
  result.verdict = verdict;
  return result;
}

// The value of the attribute `name` in `xml`'s first element that has it.
std::string attribute_of(const std::string& xml, const std::string& name) {
  const auto start = xml.find(" " + name + "=\"");
  if (start == std::string::npos) return "(none)";
  const auto value = start + name.size() + 3;
  return xml.substr(value, xml.find('"', value) - value);
}

std::string utc_now() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  char text[32] = "";
  ::gmtime_r(&now, &parts);
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

// The JUnit report of a run of one passed test that printed.
std::string junit_report(bool show_output) {
  constexpr harness::TestDescriptor test = named("prints");
  TestResult passed = result_of(test, Verdict::passed);
  passed.captured_output = "printed\n";
  StringOutput out;
  harness::internal::JunitReporter reporter(out, {.show_output = show_output}, "suite");
  reporter.run_started({1, 1, std::nullopt});
  reporter.test_finished(passed);
  RunSummary summary;
  summary.passed = 1;
  summary.successes.push_back(passed);
  reporter.run_finished(summary);
  return out.text();
}

}  // namespace

SERVICE_TEST(terse_report_wraps_its_marks_and_gives_notices_a_line_of_their_own) {
  StringOutput out;
  harness::internal::TerseReporter reporter(out, {});
  constexpr harness::TestDescriptor test = named("slow");
  const TestResult passed = result_of(test, Verdict::passed);
  const TestResult failed = result_of(test, Verdict::failed);
  reporter.run_started({81, 1, std::nullopt});
  for (int i = 0; i < 79; ++i) reporter.test_finished(passed);
  reporter.test_finished(failed);
  reporter.test_finished(passed);
  reporter.test_running_long({&test, std::chrono::seconds(60)});
  RunSummary summary;
  summary.passed = 80;
  summary.failed = 1;
  summary.failures.push_back(failed);
  reporter.run_finished(summary);
  CHECK_EQ(out.text(), "\nrunning 81 tests\n" + std::string(79, '.') + "F\n.\n" +
                           "test slow has been running for over 60 seconds\n"
                           "\nfailures:\n\nfailures:\n    slow\n"
                           "\ntest result: FAILED. 80 passed; 1 failed; 0 ignored; 0 measured; "
                           "0 filtered out; finished in 0.00s\n\n");
}

// The summary closes a line that holds marks, one or many, and adds no
// empty one after a full line; when fail-fast left tests unstarted, a note
// counts them before it.
SERVICE_TEST(terse_report_closes_its_last_line_and_counts_the_tests_left_unstarted) {
  constexpr harness::TestDescriptor test = named("t");
  struct Case {
    std::size_t selected;
    std::size_t passed;
    bool one_failed;
    std::string marks;
    std::string note;
  };
  const Case cases[] = {
      {81, 81, false, std::string(80, '.') + "\n.\n", ""},
      {80, 80, false, std::string(80, '.') + "\n", ""},
      {2, 2, false, "..\n", ""},
      {3, 0, true, "F\n", "\nnote: 2 tests were not started after the first failure\n"},
      {2, 0, true, "F\n", "\nnote: 1 test was not started after the first failure\n"},
  };
  for (const Case& c : cases) {
    std::cout << "case: " << c.passed << " passed of " << c.selected << '\n';
    StringOutput out;
    harness::internal::TerseReporter reporter(out, {});
    reporter.run_started({c.selected, 1, std::nullopt});
    RunSummary summary;
    summary.passed = c.passed;
    for (std::size_t i = 0; i < c.passed; ++i)
      reporter.test_finished(result_of(test, Verdict::passed));
    if (c.one_failed) {
      summary.failed = 1;
      summary.failures.push_back(result_of(test, Verdict::failed));
      reporter.test_finished(summary.failures.back());
    }
    reporter.run_finished(summary);
    const std::string failures = c.one_failed ? "\nfailures:\n\nfailures:\n    t\n" : "";
    CHECK_EQ(out.text(),
             "\nrunning " + std::to_string(c.selected) + " tests\n" + c.marks + c.note + failures +
                 "\ntest result: " + (c.one_failed ? "FAILED" : "ok") + ". " +
                 std::to_string(c.passed) + " passed; " + (c.one_failed ? "1" : "0") +
                 " failed; 0 ignored; 0 measured; 0 filtered out; finished in 0.00s\n\n");
  }
}

SERVICE_TEST(junit_report_tells_when_and_where_it_ran_and_shows_passed_output_when_asked) {
  const std::string before = utc_now();
  const std::string report = junit_report(false);
  const std::string after = utc_now();
  const std::string timestamp = attribute_of(report, "timestamp");
  CHECK(before <= timestamp && timestamp <= after);
  char host[HOST_NAME_MAX + 1] = "";
  CHECK_EQ(::gethostname(host, sizeof host), 0);
  CHECK_EQ(attribute_of(report, "hostname"), std::string(host));
  CHECK(report.find("<testcase classname=\"suite\" name=\"prints\" time=\"0.000\"/>") !=
        std::string::npos);
  CHECK(junit_report(true).find("<system-out>printed\n</system-out></testcase>") !=
        std::string::npos);
}

// A host name as long as the system allows (64 bytes), set in a host name
// space that the test's thread alone moves to (its process's other threads
// keep theirs), which needs root; without, the host name there is checked.
SERVICE_TEST(junit_report_names_a_host_of_the_longest_name) {
  const std::string longest(HOST_NAME_MAX, 'h');
  const bool set =
      ::unshare(CLONE_NEWUTS) == 0 && ::sethostname(longest.data(), longest.size()) == 0;
  char host[HOST_NAME_MAX + 1] = "";
  CHECK_EQ(::gethostname(host, sizeof host), 0);
  CHECK_EQ(attribute_of(junit_report(false), "hostname"), set ? longest : std::string(host));
}

constexpr harness::TestDescriptor TEST_REGISTRY[] = {
    SERVICE_TEST_ENTRY(junit_report_names_a_host_of_the_longest_name, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(junit_report_tells_when_and_where_it_ran_and_shows_passed_output_when_asked,
                       harness::TestKind::unit),
    SERVICE_TEST_ENTRY(terse_report_closes_its_last_line_and_counts_the_tests_left_unstarted,
                       harness::TestKind::unit),
    SERVICE_TEST_ENTRY(terse_report_wraps_its_marks_and_gives_notices_a_line_of_their_own,
                       harness::TestKind::unit),
};
static_assert(harness::in_name_order<TEST_REGISTRY>);

int main(int argc, char** argv) { return harness::test_main(argc, argv, TEST_REGISTRY); }
