/*
 * Collects results during the run and writes them as one XML document at its end. The start event
 * stores the timestamp, each finished test is rendered at once into a stored string, and the
 * finish event puts the headers with their counts before those strings. Nothing reaches the sink
 * earlier, so a run that ends without its finish event leaves no report. The small helpers escape
 * values as they build attributes and elements.
 */
#include "reporters/junit_reporter.hpp"

#include <unistd.h>

#include <climits>
#include <ctime>

#include "text/escapes.hpp"
#include "text/numbers.hpp"

namespace harness::internal {
namespace {

// Markup is appended piece by piece: GCC 12 at -O3 takes the copy inside
// `" " + std::string(name)` for an overlapping one (-Wrestrict).
std::string attribute(std::string_view name, std::string_view value) {
  std::string out = " ";
  out += name;
  out += "=\"";
  out += xml_text(value, true);
  out += '"';
  return out;
}

std::string seconds_attribute(std::chrono::nanoseconds duration) {
  return attribute("time", seconds_text(duration));
}

std::string utc_now() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  // Stays empty if the time cannot be converted, which makes the timestamp an empty attribute.
  char buffer[32] = "";
  if (::gmtime_r(&now, &parts) != nullptr) {
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &parts);
  }
  return buffer;
}

std::string host_name() {
  char buffer[HOST_NAME_MAX + 1] = "";
  if (::gethostname(buffer, sizeof buffer) != 0) return "localhost";
  // POSIX leaves open whether a truncated name is terminated, so the last byte is set by hand.
  buffer[HOST_NAME_MAX] = '\0';
  return buffer;
}

std::string element(std::string_view name, std::string_view text) {
  std::string out = "<";
  out += name;
  out += '>';
  out += xml_text(text);
  out += "</";
  out += name;
  out += '>';
  return out;
}

}  // namespace

// Taken here because the report is written only at the end, when the clock would show the finish
// time.
void JunitReporter::run_started(const RunStart&) { timestamp_ = utc_now(); }

void JunitReporter::test_finished(const TestResult& result) {
  test_cases_.push_back(test_case(result));
}

std::string JunitReporter::test_case(const TestResult& result) const {
  std::string xml = "    <testcase" + attribute("classname", suite_name_) +
                    attribute("name", result.test->name) + seconds_attribute(result.duration);
  std::string body;
  switch (result.verdict) {
    case Verdict::failed: {
      const std::string_view text = result.failure_message;
      const std::string located =
          result.failure_location.empty() ? std::string() : result.failure_location + ": ";
      // Without a line break `find` gives npos and `substr` keeps the whole text; "a\nb" gives the
      // message "a" while the body holds both lines.
      body += "<failure" + attribute("message", text.substr(0, text.find('\n'))) + ">" +
              xml_text(located) + xml_text(text) + "</failure>";
      break;
    }
    case Verdict::ignored:
      body += "<skipped";
      if (const auto message = ignore_message(result)) body += attribute("message", *message);
      body += "/>";
      break;
    case Verdict::passed: break;
  }
  // Output of an ignored test is left out even when showing output is on.
  const bool show = result.verdict == Verdict::failed ||
                    (result.verdict == Verdict::passed && style().show_output);
  if (show && !result.captured_output.empty()) {
    body += element("system-out", result.captured_output);
  }
  // An empty body closes the element in place; otherwise the opening tag still needs its ">" here.
  xml += body.empty() ? "/>\n" : ">" + body + "</testcase>\n";
  return xml;
}

void JunitReporter::run_finished(const RunSummary& summary) {
  // Ignored tests count as tests here and again under `skipped`; filtered-out ones do not.
  const std::string tests = std::to_string(summary.passed + summary.failed + summary.ignored);
  const std::string failures = std::to_string(summary.failed);
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  xml += "<testsuites" + attribute("name", suite_name_) + attribute("tests", tests) +
         attribute("failures", failures) + attribute("errors", "0") +
         seconds_attribute(summary.elapsed) + ">\n";
  xml += "  <testsuite" + attribute("name", suite_name_) + attribute("tests", tests) +
         attribute("failures", failures) + attribute("errors", "0") +
         attribute("skipped", std::to_string(summary.ignored)) +
         seconds_attribute(summary.elapsed) + attribute("timestamp", timestamp_) +
         attribute("hostname", host_name()) + ">\n";
  for (const std::string& test_case : test_cases_) xml += test_case;
  xml += "  </testsuite>\n</testsuites>\n";
  write(xml);
}

}  // namespace harness::internal
