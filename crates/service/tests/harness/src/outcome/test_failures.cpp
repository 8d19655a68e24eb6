#include "outcome/test_failures.hpp"

#include <unistd.h>

#include "outcome/error_stream.hpp"
#include "outcome/failure_report.hpp"
#include "platform/signal_safe.hpp"

namespace harness::internal {

bool works_for_a_test() noexcept { return this_threads_binding.context != nullptr; }

std::string too_late_note(std::string_view test_name) {
  std::string note = "note: this failure came after test '";
  note += test_name;
  note += "' had ended, and fails nothing\n";
  return note;
}

bool report_failure_of_this_thread(const TestFailure& failure) {
  const ThreadBinding binding = this_threads_binding;
  if (binding.context == nullptr) return false;
  TestContext& context = *binding.context;
  const TestDescriptor& test = context.test();
  // A failure that was expected is not shown, so it must not use up the
  // backtrace hint that the first shown failure carries.
  const bool offer_hint =
      failure.could_show_backtrace && test.expected_failure.kind == ExpectedFailure::Kind::none;
  const std::string report = failure_report_of_this_thread(
      {test.name, failure.location, failure.text, failure.backtrace, offer_hint});
  RecordedFailure recorded{std::string(failure.text),
                           failure.location ? location_text(*failure.location) : std::string()};
  switch (context.record_failure(binding, std::move(recorded), report)) {
    case FailureTaken::into_output: break;
    case FailureTaken::recorded: write_to_error_stream(report); break;
    case FailureTaken::too_late: {
      // Straight to the console: the test's output, should it still be
      // open, belongs to a result already made.
      const std::string marked = report + too_late_note(test.name);
      write_raw(STDERR_FILENO, marked.data(), marked.size());
      break;
    }
  }
  return true;
}

void record_failure_of_this_thread(std::string_view message) {
  const ThreadBinding binding = this_threads_binding;
  if (binding.context == nullptr) return;
  (void)binding.context->record_failure(binding, {std::string(message), {}}, {});
}

std::optional<RecordedFailure> close_failures_of_this_thread() noexcept {
  const ThreadBinding& binding = this_threads_binding;
  if (binding.context == nullptr || !binding.owner) return std::nullopt;
  return binding.context->close_failures();
}

}  // namespace harness::internal
