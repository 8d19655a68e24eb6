// The steps of a test on a fixture (SERVICE_TEST_F, test_case.hpp): set-up,
// body, then tear-down whatever became of them.
#include <optional>

#include "outcome/test_context.hpp"
#include "outcome/test_invocation.hpp"
#include "service/harness/test_case.hpp"

namespace harness::detail {
namespace {

// The test the calling thread is the own thread of; null on any other.
const TestDescriptor* own_test() {
  const internal::ThreadBinding& binding = internal::this_threads_binding;
  return binding.owner ? &binding.context->test() : nullptr;
}

// Without a test's context to report into, the steps run as plain calls: a
// failure of the set-up or the body still leaves through the tear-down.
BodyResult run_unreported(const FixtureSteps& steps) {
  BodyResult result = BodyResult::success();
  try {
    steps.set_up(steps.test);
    result = steps.body(steps.test);
  } catch (...) {
    steps.tear_down(steps.test);
    throw;
  }
  steps.tear_down(steps.test);
  return result;
}

}  // namespace

BodyResult run_fixture_steps(const FixtureSteps& steps) {
  const TestDescriptor* test = own_test();
  if (test == nullptr) return run_unreported(steps);
  // Each failure is reported as it comes, the body's before the
  // tear-down's; the test's end is then the first that was not a pass.
  std::optional<internal::InvocationResult> ended;
  try {
    steps.set_up(steps.test);
    const BodyResult result = steps.body(steps.test);
    if (!result.passed()) ended = internal::end_by_returned_failure(result);
  } catch (...) {
    ended = internal::end_by_handled_exception(*test);
  }
  try {
    steps.tear_down(steps.test);
  } catch (...) {
    internal::InvocationResult torn = internal::end_by_handled_exception(*test);
    if (!ended) ended = std::move(torn);
  }
  if (ended) throw internal::BodyEnded{std::move(*ended)};
  return BodyResult::success();
}

}  // namespace harness::detail
