// How a check that failed is reported: what every check of checks.hpp
// shares, a message streamed after a check, a context that lives for its
// scope, and a run-time skip.
//
// A check is evaluated once, into a CheckOutcome: absent when it held, else
// the text of its failure. Only a check that failed goes on to its report,
// with what the test streamed after it (`CHECK_EQ(a, b) << "row " << i`),
// which is evaluated then and only then. The report's text is the check's
// own, then the message on a line of its own when there is one, then one
// line "context: ..." for each Context the failing thread is inside, the
// outermost first.
//
// A check of the kind that ends its test (OnFailure::end_test, the CHECK_
// forms) throws service::FatalError with that text and the check's place;
// one that lets the test go on (OnFailure::go_on, the EXPECT_ forms)
// reports the failure where it happened, records it as a failure of the
// test the calling thread works for, and returns. On a thread that works
// for no test (one no test started), both end as the CHECK_ forms do.
//
// Threading: contexts are their thread's. A thread that a test starts
// begins inside none, whatever its starter is inside.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "service/fatal/source_location.hpp"
#include "service/harness/diagnostic_text.hpp"

namespace harness {

enum class OnFailure { end_test, go_on };

// Absent when the check held, else its failure text.
using CheckOutcome = std::optional<std::string>;

namespace detail {

// `value` as a piece of a message or a context: texts as they are (a char
// pointer as the C string it points at, a null one as nullptr), a char as
// itself, anything else in its diagnostic text form.
template <class T>
std::string message_piece(const T& value) {
  if constexpr (is_char_array<T>) {
    return std::string(text_within(value, std::extent_v<T>));
  } else if constexpr (std::is_same_v<T, const char*> || std::is_same_v<T, char*>) {
    return value != nullptr ? std::string(value) : std::string("nullptr");
  } else if constexpr (std::is_same_v<T, char>) {
    return std::string(1, value);
  } else if constexpr (TextLike<T>) {
    return std::string(std::string_view(value));
  } else {
    return diagnostic_text(value);
  }
}

template <class... Pieces>
std::string joined(const Pieces&... pieces) {
  std::string text;
  (text += ... += message_piece(pieces));
  return text;
}

// What a test streams after a check: `<< "row " << i`.
class CheckMessage {
 public:
  template <class T>
  CheckMessage& operator<<(const T& value) {
    text_ += message_piece(value);
    return *this;
  }
  [[nodiscard]] const std::string& text() const noexcept { return text_; }

 private:
  std::string text_;
};

// A check that failed, waiting for its message: the check macros assign the
// message to it, which reports the failure (the assignment binds after
// every `<<`, so the message is whole by then).
class FailedCheck {
 public:
  FailedCheck(OnFailure on_failure, std::string&& text, service::SourceLocation where) noexcept
      : on_failure_(on_failure), text_(std::move(text)), where_(where) {}

  // Reports the failure as the header says: throws for OnFailure::end_test.
  void operator=(const CheckMessage& message) const;

 private:
  OnFailure on_failure_;
  std::string text_;
  service::SourceLocation where_;
};

// A run-time skip, waiting for its reason (SKIP).
class Skip {
 public:
  explicit Skip(service::SourceLocation where) noexcept : where_(where) {}

  // On a test's own thread, ends the test as ignored with `reason` (none
  // when empty), unless a failure was recorded for it before. Anywhere
  // else it fails as a check that ends its test: only the test's own
  // thread can skip it.
  [[noreturn]] void operator=(const CheckMessage& reason) const;

 private:
  service::SourceLocation where_;
};

}  // namespace detail

// A context every failure on its thread shows while it lives (CONTEXT):
// made in a scope, ended with it. REQUIRES: ended on the thread that made
// it, in the reverse order of their making, as scopes end.
class Context {
 public:
  explicit Context(std::string text) noexcept;
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  // The calling thread's innermost context; null when it is inside none.
  [[nodiscard]] static const Context* innermost() noexcept;
  [[nodiscard]] const Context* outer() const noexcept { return outer_; }
  [[nodiscard]] const std::string& text() const noexcept { return text_; }

 private:
  std::string text_;
  const Context* outer_;
};

}  // namespace harness

#define SERVICE_HARNESS_JOIN_(a, b) a##b
#define SERVICE_HARNESS_JOIN(a, b) SERVICE_HARNESS_JOIN_(a, b)

// A check whose evaluation (the variable arguments) gives a CheckOutcome,
// as a statement that a message may follow. Its body runs once, for a
// failure; being a loop, not an `if`, it leaves an `else` after the check
// to the test's own `if`. The outcome's name is the check's own, so that a
// check within another's argument (in a lambda) shadows nothing.
#define SERVICE_HARNESS_CHECK(on_failure, ...)                                                 \
  SERVICE_HARNESS_CHECK_NAMED(SERVICE_HARNESS_JOIN(harness_outcome_, __COUNTER__), on_failure, \
                              __VA_ARGS__)
#define SERVICE_HARNESS_CHECK_NAMED(outcome, on_failure, ...)                             \
  for (::harness::CheckOutcome outcome = (__VA_ARGS__); outcome; outcome.reset())         \
  ::harness::detail::FailedCheck{::harness::OnFailure::on_failure, ::std::move(*outcome), \
                                 ::service::SourceLocation::current()} =                  \
      ::harness::detail::CheckMessage()
