// The checks a test states its expectations with. A check that holds does
// nothing; one that fails ends the test at once with a service::FatalError
// that carries the failure text and the check's source location.
//
//   CHECK(condition)
//     fails with "assertion failed: " + the condition as written.
//   CHECK_EQ(actual, expected)
//     fails with the three-line equality report
//       assertion `left == right` failed
//         left: <actual>
//        right: <expected>
//     where both values are in their diagnostic text form. Integers of
//     different types compare by value (no sign surprises); anything else
//     as its operator== does, so char pointers compare as pointers (and
//     print as addresses).
//   CHECK_NE, CHECK_LT, CHECK_LE, CHECK_GT, CHECK_GE(actual, expected)
//     the same with `!=`, `<`, `<=`, `>`, `>=`, each applied as written (so
//     CHECK_LE fails on a NaN), and the same report naming the operator:
//       assertion `left < right` failed
//   CHECK_TEXT_EQ(actual, expected), CHECK_TEXT_NE(actual, expected)
//     compare two texts by their characters, each anything that views as
//     text: a std::string or std::string_view (or what converts to one), a
//     char array within its extent (up to its first NUL), a C string through
//     a char pointer. A null char pointer (or nullptr) is a value of its
//     own, equal only to another, and reads as nullptr; the texts read
//     quoted. Fails with the report CHECK_EQ (CHECK_NE) gives.
//   CHECK_PRESENT(optional) / CHECK_PRESENT(optional, "text")
//     yields the optional's value; when it is absent, fails with the given
//     text, or with kAbsentValueText when none is given.
//   CHECK_THROWS_AS(expression, Type)
//     evaluates the expression and holds when it throws a Type (or a type
//     derived from it); otherwise fails with
//       assertion `expression throws Type` failed
//        expression: <the expression as written>
//            thrown: nothing | <the type thrown>[: <its what(), quoted>]
//     A failed check or other fatal error inside the expression ends the
//     test as itself, unless Type is service::FatalError. An expression with
//     a comma outside parentheses (a braced list) goes in parentheses.
//
// The macros only capture the source text and the location; everything else
// is ordinary code below.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "service/fatal/source_location.hpp"
#include "service/harness/diagnostic_text.hpp"

namespace harness {

inline constexpr std::string_view kAbsentValueText =
    "expected a present value, but the result was absent";

enum class Comparison { equal, not_equal, less, less_equal, greater, greater_equal };

[[noreturn]] void fail_truth_check(std::string_view condition, service::SourceLocation where);
[[noreturn]] void fail_comparison_check(Comparison comparison, const std::string& left,
                                        const std::string& right, service::SourceLocation where);
[[noreturn]] void fail_presence_check(std::string_view text, service::SourceLocation where);
// For CHECK_TEXT_EQ and CHECK_TEXT_NE; an absent text is a null pointer.
// REQUIRES: comparison is equal or not_equal.
[[noreturn]] void fail_text_check(Comparison comparison, std::optional<std::string_view> left,
                                  std::optional<std::string_view> right,
                                  service::SourceLocation where);
// For CHECK_THROWS_AS: the expression threw nothing.
[[noreturn]] void fail_throws_check(std::string_view expression, std::string_view type,
                                    service::SourceLocation where);
// For CHECK_THROWS_AS, inside a handler: the exception being handled is not
// the one expected. A service::FatalError is thrown on as it is.
[[noreturn]] void fail_throws_check_on_current(std::string_view expression, std::string_view type,
                                               service::SourceLocation where);

// The report of a failed comparison of two values already in diagnostic
// text form, and the one of a failed equality (Comparison::equal).
std::string comparison_report(Comparison comparison, std::string_view left, std::string_view right);
std::string equality_report(std::string_view left, std::string_view right);

// Whether `left` and `right` stand in `C`; integers other than bool by
// value, whatever their types' signs and widths.
template <Comparison C, class L, class R>
constexpr bool compare(const L& left, const R& right) {
  if constexpr (std::is_integral_v<L> && std::is_integral_v<R> && !std::is_same_v<L, bool> &&
                !std::is_same_v<R, bool>) {
    if constexpr (C == Comparison::equal) return std::cmp_equal(left, right);
    if constexpr (C == Comparison::not_equal) return std::cmp_not_equal(left, right);
    if constexpr (C == Comparison::less) return std::cmp_less(left, right);
    if constexpr (C == Comparison::less_equal) return std::cmp_less_equal(left, right);
    if constexpr (C == Comparison::greater) return std::cmp_greater(left, right);
    if constexpr (C == Comparison::greater_equal) return std::cmp_greater_equal(left, right);
  } else {
    if constexpr (C == Comparison::equal) return left == right;
    if constexpr (C == Comparison::not_equal) return left != right;
    if constexpr (C == Comparison::less) return left < right;
    if constexpr (C == Comparison::less_equal) return left <= right;
    if constexpr (C == Comparison::greater) return left > right;
    if constexpr (C == Comparison::greater_equal) return left >= right;
  }
}

template <class L, class R>
constexpr bool values_equal(const L& left, const R& right) {
  return compare<Comparison::equal>(left, right);
}

template <Comparison C, class L, class R>
void check_comparison(const L& left, const R& right, service::SourceLocation where) {
  if (!compare<C>(left, right)) {
    fail_comparison_check(C, diagnostic_text(left), diagnostic_text(right), where);
  }
}

template <class L, class R>
void check_equal(const L& left, const R& right, service::SourceLocation where) {
  check_comparison<Comparison::equal>(left, right, where);
}

namespace detail {

// What views as text for CHECK_TEXT_EQ.
template <class T>
concept ViewsAsText = is_char_array<T> || std::is_null_pointer_v<T> ||
    std::is_convertible_v<const T&, std::string_view>;

// `value` as the text it holds, or absent for a null char pointer.
template <ViewsAsText T>
std::optional<std::string_view> text_of(const T& value) {
  if constexpr (is_char_array<T>) {
    return text_within(value, std::extent_v<T>);
  } else if constexpr (std::is_null_pointer_v<T>) {
    return std::nullopt;
  } else if constexpr (std::is_pointer_v<T>) {
    if (value == nullptr) return std::nullopt;
    return std::string_view(value);
  } else {
    return std::string_view(value);
  }
}

// Holds CHECK_THROWS_AS's expression as `(expression, Discarded{})`, of
// whatever type, void included: the value is taken and dropped, so that no
// cast is needed (a void one draws -Wuseless-cast) and a [[nodiscard]] one
// draws no warning.
struct Discarded {};
template <class T>
constexpr Discarded operator,(T&&, Discarded) noexcept {
  return {};
}

}  // namespace detail

template <Comparison C, class L, class R>
void check_text(const L& left, const R& right, service::SourceLocation where) {
  static_assert(C == Comparison::equal || C == Comparison::not_equal);
  const std::optional<std::string_view> left_text = detail::text_of(left);
  const std::optional<std::string_view> right_text = detail::text_of(right);
  if ((left_text == right_text) != (C == Comparison::equal)) {
    fail_text_check(C, left_text, right_text, where);
  }
}

template <class Exception, class Evaluate>
void check_throws(Evaluate evaluate, std::string_view expression, std::string_view type,
                  service::SourceLocation where) {
  try {
    evaluate();
  } catch (const Exception&) {
    return;
  } catch (...) {
    fail_throws_check_on_current(expression, type, where);
  }
  fail_throws_check(expression, type, where);
}

template <class Optional>
auto take_present(Optional&& value, service::SourceLocation where,
                  std::string_view text = kAbsentValueText) {
  if (!value.has_value()) fail_presence_check(text, where);
  return *std::forward<Optional>(value);
}

}  // namespace harness

#define CHECK(...)                                                                     \
  do {                                                                                 \
    if (!(__VA_ARGS__)) {                                                              \
      ::harness::fail_truth_check(#__VA_ARGS__, ::service::SourceLocation::current()); \
    }                                                                                  \
  } while (false)

// The expected side may be a braced list with commas of its own.
#define CHECK_EQ(actual, ...) \
  ::harness::check_equal((actual), (__VA_ARGS__), ::service::SourceLocation::current())

#define SERVICE_CHECK_COMPARISON(comparison, actual, ...)         \
  ::harness::check_comparison<::harness::Comparison::comparison>( \
      (actual), (__VA_ARGS__), ::service::SourceLocation::current())
#define CHECK_NE(actual, ...) SERVICE_CHECK_COMPARISON(not_equal, actual, __VA_ARGS__)
#define CHECK_LT(actual, ...) SERVICE_CHECK_COMPARISON(less, actual, __VA_ARGS__)
#define CHECK_LE(actual, ...) SERVICE_CHECK_COMPARISON(less_equal, actual, __VA_ARGS__)
#define CHECK_GT(actual, ...) SERVICE_CHECK_COMPARISON(greater, actual, __VA_ARGS__)
#define CHECK_GE(actual, ...) SERVICE_CHECK_COMPARISON(greater_equal, actual, __VA_ARGS__)

#define CHECK_TEXT_EQ(actual, ...)                                             \
  ::harness::check_text<::harness::Comparison::equal>((actual), (__VA_ARGS__), \
                                                      ::service::SourceLocation::current())
#define CHECK_TEXT_NE(actual, ...)                                                 \
  ::harness::check_text<::harness::Comparison::not_equal>((actual), (__VA_ARGS__), \
                                                          ::service::SourceLocation::current())

// The type may have commas of its own (a template's arguments).
#define CHECK_THROWS_AS(expression, ...)                                                         \
  ::harness::check_throws<__VA_ARGS__>(                                                          \
      [&] { return ((expression), ::harness::detail::Discarded{}); }, #expression, #__VA_ARGS__, \
      ::service::SourceLocation::current())

#define CHECK_PRESENT(optional, ...)  \
  ::harness::take_present((optional), \
                          ::service::SourceLocation::current() __VA_OPT__(, ) __VA_ARGS__)
