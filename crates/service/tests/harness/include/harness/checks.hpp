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
//     different types compare by value (no sign surprises).
//   CHECK_PRESENT(optional) / CHECK_PRESENT(optional, "text")
//     yields the optional's value; when it is absent, fails with the given
//     text, or with kAbsentValueText when none is given.
//
// The macros only capture the source text and the location; everything else
// is ordinary code below.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "fatal/source_location.hpp"
#include "harness/diagnostic_text.hpp"

namespace harness {

inline constexpr std::string_view kAbsentValueText =
    "expected a present value, but the result was absent";

[[noreturn]] void fail_truth_check(std::string_view condition, service::SourceLocation where);
[[noreturn]] void fail_equality_check(const std::string& left, const std::string& right,
                                      service::SourceLocation where);
[[noreturn]] void fail_presence_check(std::string_view text, service::SourceLocation where);

// The equality report for two values already in diagnostic text form.
std::string equality_report(std::string_view left, std::string_view right);

template <class L, class R>
constexpr bool values_equal(const L& left, const R& right) {
  if constexpr (std::is_integral_v<L> && std::is_integral_v<R> && !std::is_same_v<L, bool> &&
                !std::is_same_v<R, bool>) {
    return std::cmp_equal(left, right);
  } else {
    return left == right;
  }
}

template <class L, class R>
void check_equal(const L& left, const R& right, service::SourceLocation where) {
  if (!values_equal(left, right)) {
    fail_equality_check(diagnostic_text(left), diagnostic_text(right), where);
  }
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

#define CHECK_PRESENT(optional, ...)  \
  ::harness::take_present((optional), \
                          ::service::SourceLocation::current() __VA_OPT__(, ) __VA_ARGS__)
