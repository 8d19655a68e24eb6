#include "outcome/test_invocation.hpp"

#include <cxxabi.h>

#include <exception>
#include <new>
#include <typeinfo>

#include "outcome/error_stream.hpp"
#include "outcome/failure_report.hpp"
#include "platform/backtrace.hpp"
#include "service/fatal/fatal_error.hpp"
#include "service/harness/diagnostic_text.hpp"

namespace harness::internal {
namespace {

std::string type_name(const std::type_info* type) {
  return type != nullptr ? demangle(type->name()) : "<unknown type>";
}

InvocationResult failed(const TestDescriptor& test, std::string text) {
  write_failure_report({test.name, std::nullopt, text, {}, false});
  return {false, std::move(text), {}};
}

// Runs the body, catching everything it can end with.
InvocationResult run_guarded(const TestDescriptor& test) {
  try {
    const BodyResult result = test.run();
    if (result.passed()) return {true, {}, {}};
    write_to_error_stream("note: " + result.failure_text() + '\n');
    return {false, result.failure_text(), {}};
  } catch (const service::FatalError& error) {
    // A failure that was expected is not shown, so it must not use up the
    // backtrace hint that the first shown failure carries.
    const bool offer_hint = test.expected_failure.kind == ExpectedFailure::Kind::none;
    write_failure_report(
        {test.name, error.location(), error.message(), error.backtrace(), offer_hint});
    return {false, error.message(), location_text(error.location())};
  } catch (const std::bad_alloc&) {
    // The body's allocations have been released by unwinding, so reporting
    // can allocate again.
    return failed(test, "memory allocation failed");
  } catch (const std::exception& error) {
    return failed(test,
                  "uncaught exception of type " + type_name(&typeid(error)) + ": " + error.what());
  } catch (...) {
    return failed(test,
                  "uncaught exception of type " + type_name(abi::__cxa_current_exception_type()));
  }
}

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

}  // namespace

InvocationResult invoke_test(const TestDescriptor& test) {
  InvocationResult outcome = run_guarded(test);
  const ExpectedFailure& expected = test.expected_failure;
  if (expected.kind == ExpectedFailure::Kind::none) return outcome;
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
