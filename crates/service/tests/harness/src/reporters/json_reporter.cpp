/*
 * Turns each reporter event into one JSON object and writes it as a single line. A handler chains
 * members onto a temporary object, or onto a named one where some members depend on the event,
 * then hands the finished line to the sink in one write. Nothing is kept between events, so each
 * line stands alone. Members appear in the order of the calls.
 */
#include "reporters/json_reporter.hpp"

#include <chrono>

#include "reporters/json_object.hpp"

namespace harness::internal {
namespace {

std::string_view outcome(Verdict verdict) {
  switch (verdict) {
    case Verdict::passed: return "passed";
    case Verdict::failed: return "failed";
    case Verdict::ignored: return "ignored";
  }
  return "unknown";
}

}  // namespace

void JsonReporter::run_started(const RunStart& start) {
  JsonObject event;
  event.text("event", "run_started").number("test_count", start.test_count);
  // Tests whether a seed is present, not its value, so a seed of 0 is still reported.
  if (start.shuffle_seed) event.number("shuffle_seed", *start.shuffle_seed);
  write(event.line());
}

void JsonReporter::test_started(const TestDescriptor& test) {
  write(JsonObject().text("event", "test_started").text("name", test.name).line());
}

void JsonReporter::test_finished(const TestResult& result) {
  JsonObject event;
  event.text("event", "test_finished")
      .text("name", result.test->name)
      .text("outcome", outcome(result.verdict))
      .seconds("duration_seconds", result.duration)
      .text("output", result.captured_output);
  if (result.verdict == Verdict::failed) {
    event.text("failure", result.failure_message);
    if (!result.failure_location.empty()) {
      event.text("failure_location", result.failure_location);
    }
  }
  // The message is fetched whatever the verdict, but only an ignored test with a message gets the
  // member.
  if (const auto message = ignore_message(result); result.verdict == Verdict::ignored && message) {
    event.text("ignore_message", *message);
  }
  // A test within its limits gets no `time_limit` member, so its absence also covers runs without
  // time reporting.
  if (style().report_time && result.verdict != Verdict::ignored) {
    switch (result.time_class) {
      case TimeClass::within: break;
      case TimeClass::warning: event.text("time_limit", "warning"); break;
      case TimeClass::critical: event.text("time_limit", "critical"); break;
    }
  }
  write(event.line());
}

void JsonReporter::test_running_long(const LongRunningNotice& notice) {
  // The cast drops fractions: a threshold of 1500 ms is reported as 1.
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(notice.threshold);
  write(JsonObject()
            .text("event", "test_running_long")
            .text("name", notice.test->name)
            .number("seconds", static_cast<std::uint64_t>(seconds.count()))
            .line());
}

void JsonReporter::run_finished(const RunSummary& summary) {
  write(JsonObject()
            .text("event", "run_finished")
            .text("outcome", summary.all_passed() ? "ok" : "failed")
            .number("passed", summary.passed)
            .number("failed", summary.failed)
            .number("ignored", summary.ignored)
            .number("measured", summary.measured)
            .number("filtered_out", summary.filtered_out)
            .seconds("duration_seconds", summary.elapsed)
            .line());
}

}  // namespace harness::internal
