#include "outcome/test_invocation.hpp"

#include <cxxabi.h>

#include <exception>
#include <new>
#include <typeinfo>

#include "outcome/error_stream.hpp"
#include "outcome/failure_report.hpp"
#include "outcome/test_failures.hpp"
#include "outcome/test_skip.hpp"
#include "platform/backtrace.hpp"
#include "service/fatal/fatal_error.hpp"
#include "service/harness/diagnostic_text.hpp"

namespace harness::internal {
namespace {

std::string type_name(const std::type_info* type) {
  return type != nullptr ? demangle(type->name()) : "<unknown type>";
}

// A failure that ended the body, reported as the test's; on a thread bound
// to no context, its report is written all the same.
InvocationResult ended_by(const TestDescriptor& test, const TestFailure& failure) {
  if (!report_failure_of_this_thread(failure)) {
    const bool offer_hint =
        failure.could_show_backtrace && test.expected_failure.kind == ExpectedFailure::Kind::none;
    write_failure_report(
        {test.name, failure.location, failure.text, failure.backtrace, offer_hint});
  }
  return {false, std::string(failure.text),
          failure.location ? location_text(*failure.location) : std::string()};
}

InvocationResult ended_by_exception(const TestDescriptor& test, const std::string& text) {
  // Its stack is gone: setting the variable would show no backtrace for it.
  return ended_by(test, {std::nullopt, text, {}, false});
}

// Runs the body, catching everything it can end with.
InvocationResult run_guarded(const TestDescriptor& test) {
  try {
    const BodyResult result = test.run();
    if (result.passed()) return {true, {}, {}};
    return end_by_returned_failure(result);
  } catch (const BodyEnded& ended) {
    return ended.result;
  } catch (...) {
    return end_by_handled_exception(test);
  }
}

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// The body's end, or the test's first failure when one was recorded: a
// check that let the test go on, or a thread the test started, may have
// failed it before the body ended or while it was ending.
InvocationResult with_recorded_failures(InvocationResult ended) {
  if (auto first = close_failures_of_this_thread()) {
    return {false, std::move(first->message), std::move(first->location)};
  }
  return ended;
}

}  // namespace

InvocationResult end_by_returned_failure(const BodyResult& result) {
  write_to_error_stream("note: " + result.failure_text() + '\n');
  record_failure_of_this_thread(result.failure_text());
  return {false, result.failure_text(), {}};
}

InvocationResult end_by_handled_exception(const TestDescriptor& test) {
  try {
    throw;
  } catch (const service::FatalError& error) {
    return ended_by(test, {error.location(), error.message(), error.backtrace()});
  } catch (const TestSkipped& skip) {
    InvocationResult skipped;
    skipped.skipped = true;
    skipped.skip_reason = skip.reason;
    return skipped;
  } catch (const std::bad_alloc&) {
    // The body's allocations have been released by unwinding, so reporting
    // can allocate again.
    return ended_by_exception(test, "memory allocation failed");
  } catch (const std::exception& error) {
    return ended_by_exception(
        test, "uncaught exception of type " + type_name(&typeid(error)) + ": " + error.what());
  } catch (...) {
    return ended_by_exception(
        test, "uncaught exception of type " + type_name(abi::__cxa_current_exception_type()));
  }
}

InvocationResult invoke_test(const TestDescriptor& test) {
  InvocationResult outcome = with_recorded_failures(run_guarded(test));
  const ExpectedFailure& expected = test.expected_failure;
  if (expected.kind == ExpectedFailure::Kind::none || outcome.skipped) return outcome;
  if (outcome.passed) {
    const std::string text = "test did not fail as expected";
    write_to_error_stream("note: " + text + '\n');
    return {false, text, {}};
  }
  if (expected.kind == ExpectedFailure::Kind::with_text &&
      !contains(outcome.failure_message, expected.text)) {
    std::string text = "the failure text did not contain the expected text\n  failure text: " +
                       quoted_text(outcome.failure_message) +
                       "\n expected text: " + quoted_text(expected.text);
    write_to_error_stream("note: " + text + '\n');
    return {false, std::move(text), {}};
  }
  return {true, {}, {}};
}

}  // namespace harness::internal
