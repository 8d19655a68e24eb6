/*
 * Turns the facts an executor gathered about an ended test into its TestResult. decide picks one
 * of three sources for the verdict, in order: a stop at an enforced time limit, a process that
 * ended badly or gave no body result, and the body's own result. Enforced limits are applied
 * afterwards and can only turn a pass into a failure. The time class comes last, once the duration
 * is settled. Explanations are appended to the captured output, or kept as uncaptured notes when
 * capture is off.
 */
#include "outcome/verdict.hpp"

#include <sys/wait.h>

#include <algorithm>

#include "model/test_kinds.hpp"
#include "platform/signal_text.hpp"
#include "text/numbers.hpp"

namespace harness::internal {
namespace {

// WEXITSTATUS means something only for a process that exited, so WIFEXITED is tested first; death
// by a signal is not clean.
bool exited_cleanly(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

}  // namespace

TestResult Verdicts::decide(TestEnd&& end) {
  TestResult result;
  result.test = end.test;
  // Moved out before the branches below, so they must add to result.captured_output and not read
  // the text from `end`.
  result.captured_output = std::move(end.captured_output);
  result.duration = end.elapsed;
  // Without enforced limits a stop is judged by how the process ended, since stopped_at_limit
  // needs limits to dereference.
  const bool stopped = end.stopped_at_limit && rules_.enforced_time_limits;
  if (stopped) {
    stopped_at_limit(result);
  } else if (!end.body || (end.process_status && !exited_cleanly(*end.process_status))) {
    from_process_end(end, result);
  } else {
    const InvocationResult& body = end.body->result;
    result.verdict = body.skipped  ? Verdict::ignored
                     : body.passed ? Verdict::passed
                                   : Verdict::failed;
    result.skip_reason = std::move(end.body->result.skip_reason);
    result.failure_message = std::move(end.body->result.failure_message);
    result.failure_location = std::move(end.body->result.failure_location);
    // The body's own time replaces the executor's elapsed time, and it is what the limits are
    // checked against.
    result.duration = end.body->duration;
    // The order matters: the hint is claimed only for a test that wants it.
    if (end.wants_backtrace_hint && hint_.claim()) note(result, backtrace_hint());
  }
  if (rules_.enforced_time_limits && !stopped) {
    try {
      enforce_time_limit(result, *rules_.enforced_time_limits, rules_.capture);
    } catch (...) {
      result.verdict = Verdict::failed;  // over its limit, with no memory left to say so
    }
  }
  if (const TimeLimits* limits = limits_in_force()) {
    result.time_class = limits->classify(result.test->kind, result.duration);
  }
  return result;
}

const TimeLimits* Verdicts::limits_in_force() const {
  if (rules_.enforced_time_limits) return &*rules_.enforced_time_limits;
  if (rules_.reported_time_limits) return &*rules_.reported_time_limits;
  return nullptr;
}

TestResult Verdicts::not_started(const TestDescriptor& test, std::string reason) {
  TestResult result;
  result.test = &test;
  result.verdict = Verdict::failed;
  result.failure_message = std::move(reason);
  result.captured_output = result.failure_message + '\n';
  return result;
}

// The body gave no result, or its process did not end as it should have.
void Verdicts::from_process_end(const TestEnd& end, TestResult& result) const {
  const int status = end.process_status.value_or(0);
  result.verdict = Verdict::failed;
  if (end.record_closed) {
    result.failure_message =
        "the test finished, but it had closed the descriptor its result comes back on, so the "
        "result is not known";
    note(result, "note: " + result.failure_message + '\n');
    return;
  }
  result.failure_message = "the test's process " + how_process_ended(status);
  // A body result with exit status 3 reads "after the test finished"; no body and status 3,
  // "before the test finished"; no body and a signal gets neither ending.
  if (end.body) {
    result.failure_message += " after the test finished";
  } else if (WIFEXITED(status)) {
    result.failure_message += " before the test finished";
  }
  note(result, "note: " + result.failure_message + '\n');
}

// The verdict of a test too slow in process, and a note that this one was
// stopped.
void Verdicts::stopped_at_limit(TestResult& result) const {
  const TimeLimits& limits = *rules_.enforced_time_limits;
  // Raised to the critical threshold if measured below it, and marked passed, because
  // enforce_time_limit fails only a passed test whose time classifies as critical.
  result.duration = std::max(result.duration, limits.critical_from(result.test->kind));
  result.verdict = Verdict::passed;
  // enforce_time_limit appends its note directly, so output "abc" needs its newline first.
  if (rules_.capture && !result.captured_output.empty() && result.captured_output.back() != '\n') {
    result.captured_output += '\n';
  }
  enforce_time_limit(result, limits, rules_.capture);
  note(result, "note: the test was stopped: its process was killed at that limit\n");
}

// A note after the test's output, on a line of its own.
void Verdicts::note(TestResult& result, std::string_view text) const {
  std::string& output = rules_.capture ? result.captured_output : result.uncaptured_notes;
  if (!output.empty() && output.back() != '\n') output += '\n';
  output += text;
}

void enforce_time_limit(TestResult& result, const TimeLimits& limits, bool capture) {
  const TestKind kind = result.test->kind;
  // A failed or ignored test keeps its verdict and message however long it took.
  if (result.verdict != Verdict::passed ||
      limits.classify(kind, result.duration) != TimeClass::critical) {
    return;
  }
  result.verdict = Verdict::failed;
  result.failure_message =
      "the test took " + seconds_text(result.duration) + "s, over the critical time limit of " +
      seconds_text(limits.of(kind).critical) + "s for " + std::string(kind_name(kind)) + " tests";
  std::string& output = capture ? result.captured_output : result.uncaptured_notes;
  output += "note: " + result.failure_message + '\n';
}

}  // namespace harness::internal
