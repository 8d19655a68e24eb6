// The evaluations of the tolerance checks (checks.hpp): two numbers within
// an absolute tolerance of each other, or within a tolerance relative to the
// larger of their magnitudes. Each gives the CheckOutcome of
// check_failure.hpp.
//
// The numbers are compared in the wider floating type of the two (double
// for integers): |actual - expected| <= tolerance, or
// <= tolerance * max(|actual|, |expected|). A NaN is near nothing, another
// NaN included; an infinity is near only an equal infinity; a negative or
// NaN tolerance holds nothing near. The report shows both values as they
// read in their own types, the difference (and, for a relative tolerance,
// the difference relative to the larger magnitude) and the tolerance.
#pragma once

#include <string>
#include <type_traits>

#include "service/harness/check_failure.hpp"
#include "service/harness/diagnostic_text.hpp"

namespace harness {

enum class Tolerance { absolute, relative };

namespace detail {

template <class T>
using FloatingOf = std::conditional_t<std::is_floating_point_v<T>, T, double>;

// `value` in type To, with no cast where it is one already (which would be
// a useless one) and no warning for a conversion the check means to make.
template <class To, class From>
constexpr To converted(From value) {
  if constexpr (std::is_same_v<To, From>) {
    return value;
  } else {
    return static_cast<To>(value);
  }
}

// Whether `actual` is within `tolerance` of `expected`, as the header says.
bool is_near(Tolerance kind, float actual, float expected, float tolerance);
bool is_near(Tolerance kind, double actual, double expected, double tolerance);
bool is_near(Tolerance kind, long double actual, long double expected, long double tolerance);

// The report of a failed tolerance check, `actual` and `expected` reading
// as `left` and `right`.
std::string near_report(Tolerance kind, float actual, float expected, float tolerance,
                        const std::string& left, const std::string& right);
std::string near_report(Tolerance kind, double actual, double expected, double tolerance,
                        const std::string& left, const std::string& right);
std::string near_report(Tolerance kind, long double actual, long double expected,
                        long double tolerance, const std::string& left, const std::string& right);

template <class A, class E, class T>
CheckOutcome near(Tolerance kind, const A& actual, const E& expected, const T& tolerance) {
  static_assert(std::is_arithmetic_v<A> && std::is_arithmetic_v<E> && std::is_arithmetic_v<T>,
                "a tolerance check compares numbers");
  using F = std::common_type_t<FloatingOf<A>, FloatingOf<E>>;
  const F a = converted<F>(actual);
  const F e = converted<F>(expected);
  const F t = converted<F>(tolerance);
  if (is_near(kind, a, e, t)) return std::nullopt;
  return near_report(kind, a, e, t, diagnostic_text(actual), diagnostic_text(expected));
}

}  // namespace detail

}  // namespace harness
