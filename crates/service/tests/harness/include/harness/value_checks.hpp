// The evaluations of the checks on values (checks.hpp): a condition, a
// comparison of two values, two texts, a value that must be present. Each
// gives the CheckOutcome of check_failure.hpp: absent when it holds, the
// failure text otherwise. Comparing values is done here, inline; the texts
// of failures are made out of line.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "service/fatal/source_location.hpp"
#include "service/harness/check_failure.hpp"
#include "service/harness/diagnostic_text.hpp"

namespace harness {

inline constexpr std::string_view kAbsentValueText =
    "expected a present value, but the result was absent";

enum class Comparison { equal, not_equal, less, less_equal, greater, greater_equal };

// The report of a failed comparison of two values already in diagnostic
// text form, and the one of a failed equality (Comparison::equal).
std::string comparison_report(Comparison comparison, std::string_view left, std::string_view right);
std::string equality_report(std::string_view left, std::string_view right);

namespace detail {

// The integers std::cmp_equal and its kin take: neither bool nor a
// character type.
template <class T>
inline constexpr bool is_number_integer =
    std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char> &&
    !std::is_same_v<T, wchar_t> && !std::is_same_v<T, char8_t> && !std::is_same_v<T, char16_t> &&
    !std::is_same_v<T, char32_t>;

}  // namespace detail

// Whether `left` and `right` stand in `C`; integers other than bool and
// characters by value, whatever their types' signs and widths.
template <Comparison C, class L, class R>
constexpr bool compare(const L& left, const R& right) {
  if constexpr (detail::is_number_integer<L> && detail::is_number_integer<R>) {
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

namespace detail {

// "assertion failed: " and `condition`, when `failed`.
CheckOutcome truth(bool failed, std::string_view condition);

template <Comparison C, class L, class R>
CheckOutcome compared(const L& left, const R& right) {
  if (compare<C>(left, right)) return std::nullopt;
  return comparison_report(C, diagnostic_text(left), diagnostic_text(right));
}

// What views as text for the text checks.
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

// A text as the text checks' reports show it: quoted, or nullptr.
std::string text_or_null(std::optional<std::string_view> text);

// REQUIRES: C is equal or not_equal.
template <Comparison C, class L, class R>
CheckOutcome texts_compared(const L& left, const R& right) {
  static_assert(C == Comparison::equal || C == Comparison::not_equal);
  const std::optional<std::string_view> left_text = text_of(left);
  const std::optional<std::string_view> right_text = text_of(right);
  if ((left_text == right_text) == (C == Comparison::equal)) return std::nullopt;
  return comparison_report(C, text_or_null(left_text), text_or_null(right_text));
}

// `text`, when the value is absent.
CheckOutcome presence(bool present, std::string_view text = kAbsentValueText);

// Ends the test with `text` as a CHECK_ form does, the calling thread's
// contexts after it.
[[noreturn]] void fail_presence(std::string_view text, service::SourceLocation where);

}  // namespace detail

template <class Optional>
auto take_present(Optional&& value, service::SourceLocation where,
                  std::string_view text = kAbsentValueText) {
  if (!value.has_value()) detail::fail_presence(text, where);
  return *std::forward<Optional>(value);
}

}  // namespace harness
