// The one way the harness's inside says that something failed, and why: an
// Error holds the message to show (after "error: ", or inside a larger
// message), and a Result<T> is either the T a step made or the Error that
// stopped it; Result<void> is the form for a step that makes nothing. Every
// room returns these for what can fail, so that a caller tests `ok()` and
// reads `error().message` the same way everywhere.
//
// Results are plain values, [[nodiscard]] so that no failure is dropped
// unread; they are not shared between threads while one of them changes.
// REQUIRES for value() and error(): the Result holds what is asked for.
#pragma once

#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace harness::internal {

struct Error {
  std::string message;

  friend bool operator==(const Error&, const Error&) = default;
};

template <class T>
class Result;

// What a Result<T> takes as its value: anything a T can be made from, but a
// Result or an Error.
template <class U, class T>
concept ResultValue =
    std::is_constructible_v<T, U&&> && !std::is_same_v<std::remove_cvref_t<U>, Result<T>> &&
    !std::is_same_v<std::remove_cvref_t<U>, Error>;

template <class T>
class [[nodiscard]] Result {
 public:
  // A success holding `value`, or a failure holding `error`: implicit both,
  // so that a function returns its value or its error as it is.
  template <ResultValue<T> U = T>
  // NOLINTNEXTLINE(bugprone-forwarding-reference-overload): ResultValue rules out a Result
  Result(U&& value) : state_(std::in_place_index<0>, std::forward<U>(value)) {}
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

  [[nodiscard]] bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  [[nodiscard]] T& value() & { return std::get<0>(state_); }
  [[nodiscard]] const T& value() const& { return std::get<0>(state_); }
  [[nodiscard]] T&& value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  [[nodiscard]] const Error& error() const& { return std::get<1>(state_); }
  [[nodiscard]] Error&& error() && { return std::get<1>(std::move(state_)); }

 private:
  std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;  // a success
  Result(Error error) : error_(std::move(error)) {}

  [[nodiscard]] bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }

  [[nodiscard]] const Error& error() const& { return *error_; }
  [[nodiscard]] Error&& error() && { return std::move(*error_); }

 private:
  std::optional<Error> error_;
};

}  // namespace harness::internal
