/*
 * Turns a failed check or a skip into its outcome, with the thread's open contexts added to
 * failure texts. Contexts form a per-thread stack linked through outer_, which failure_text walks.
 * A failed check is either recorded, so the test continues, or raised as fatal; a skip leaves the
 * test by exception.
 */
#include "service/harness/check_failure.hpp"

#include <vector>

#include "checks/failure_text.hpp"
#include "outcome/test_context.hpp"
#include "outcome/test_failures.hpp"
#include "outcome/test_skip.hpp"
#include "service/fatal/backtrace_recorder.hpp"
#include "service/fatal/fatal_error.hpp"

namespace harness {
namespace {

constinit thread_local const Context* innermost_context = nullptr;

// The calling thread's stack for a failure's report, as a fatal error
// would record it.
std::string backtrace_of_failure() {
  const service::BacktraceRecorder record = service::installed_backtrace_recorder();
  return record != nullptr ? record() : std::string();
}

}  // namespace

namespace internal {

std::string failure_text(std::string_view check_text, std::string_view message) {
  std::string text(check_text);
  if (!message.empty()) (text += '\n') += message;
  std::vector<const Context*> contexts;
  for (const Context* c = Context::innermost(); c != nullptr; c = c->outer()) contexts.push_back(c);
  // Collected innermost first, so walked backwards: B opened inside A gives "context: A", then
  // "context: B".
  for (auto c = contexts.rbegin(); c != contexts.rend(); ++c)
    (text += "\ncontext: ") += (*c)->text();
  return text;
}

}  // namespace internal

Context::Context(std::string text) noexcept : text_(std::move(text)), outer_(innermost_context) {
  innermost_context = this;
}

// Contexts must end in reverse order of creation, on their own thread; otherwise the head could
// point at a destroyed one.
Context::~Context() { innermost_context = outer_; }

const Context* Context::innermost() noexcept { return innermost_context; }

namespace detail {

void FailedCheck::operator=(const CheckMessage& message) const {
  std::string text = internal::failure_text(text_, message.text());
  // Going on needs a test to record the failure against; without one, even a go_on check is fatal.
  if (on_failure_ == OnFailure::go_on && internal::works_for_a_test()) {
    const std::string backtrace = backtrace_of_failure();
    (void)internal::report_failure_of_this_thread({where_, text, backtrace});
    return;
  }
  service::raise_fatal(std::move(text), where_);
}

void Skip::operator=(const CheckMessage& reason) const {
  // An exception does not cross threads by itself, so only the owner thread may throw the skip.
  if (!internal::this_threads_binding.owner) {
    service::raise_fatal(
        internal::failure_text("a skip on a thread the test started fails the test: only the "
                               "test's own thread can skip it",
                               reason.text()),
        where_);
  }
  throw internal::TestSkipped{reason.text()};
}

}  // namespace detail

}  // namespace harness
