// A running test's failures as its threads report them: a check that failed
// and let the test go on, a check or another fatal error that ended the
// test's body or one of its threads, an exception that ended the body.
//
// Each is reported where it happens, on the thread that saw it: its failure
// report (failure_report.hpp) goes where that thread's error stream goes
// (the test's captured output, or standard error when nothing captures),
// and it is recorded in the test's context (test_context.hpp), the first one
// recorded being the test's failure. A test fails when any was recorded,
// whichever thread reported it. Once the test has ended, a failure reported
// by a thread it started goes to standard error, marked as come too late,
// and fails nothing.
//
// Threading: any thread, at once; the context orders them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "outcome/test_context.hpp"
#include "service/fatal/source_location.hpp"

namespace harness::internal {

struct TestFailure {
  std::optional<service::SourceLocation> location;  // absent when unknown
  std::string_view text;
  std::string_view backtrace;  // empty when none was recorded
  // Whether setting the backtrace variable would show a backtrace for it
  // (not for an exception that ended the body: its stack is gone), so that
  // it may carry the backtrace hint.
  bool could_show_backtrace = true;
};

// Whether the calling thread works for a test, so that a failure reported
// on it is that test's: the test's own thread and the threads it started,
// while bound to its context.
[[nodiscard]] bool works_for_a_test() noexcept;

// Reports and records `failure` for the test the calling thread works for,
// as said above. False, with nothing done, on a thread that works for none.
bool report_failure_of_this_thread(const TestFailure& failure);

// Records `message` as a failure of the test the calling thread works for,
// without a report (the caller writes what it has to say); nothing on a
// thread that works for none.
void record_failure_of_this_thread(std::string_view message);

// On a test's own thread: closes the record of the test's failures (later
// ones fail nothing) and gives the first one, absent when none was recorded
// or the thread is not a test's own.
std::optional<RecordedFailure> close_failures_of_this_thread() noexcept;

// The note that follows the report of a failure that came after its test
// had ended.
std::string too_late_note(std::string_view test_name);

}  // namespace harness::internal
