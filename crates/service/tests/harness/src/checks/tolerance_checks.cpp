/*
 * Decides whether two floating-point numbers are near within an absolute or relative tolerance,
 * and words the report when they are not. The overloads for float, double and long double forward
 * to shared templates, so the operands are compared in their own type. near_as and never_near look
 * for NaN first and infinities second, and have to agree for the note in a report to match the
 * verdict.
 */
#include "service/harness/tolerance_checks.hpp"

#include <algorithm>
#include <cmath>

#include "checks/report_lines.hpp"

namespace harness::detail {
namespace {

using internal::Labelled;

// Taking the larger of the two makes a relative check symmetric: swapping actual and expected
// changes nothing.
template <class F>
F larger_magnitude(F actual, F expected) {
  return std::max(std::fabs(actual), std::fabs(expected));
}

template <class F>
bool near_as(Tolerance kind, F actual, F expected, F tolerance) {
  if (std::isnan(actual) || std::isnan(expected)) return false;
  // An infinity's difference from any number is infinite, or NaN from an
  // equal infinity: only equal infinities are near.
  if (std::isinf(actual) || std::isinf(expected)) return actual == expected;
  // For 100 and 101 a relative tolerance of 0.01 allows 1.01, so their difference of 1 is near; an
  // absolute 0.01 would not allow it.
  const F bound =
      kind == Tolerance::absolute ? tolerance : tolerance * larger_magnitude(actual, expected);
  // The bound is inclusive, so two zeros are near under a relative tolerance too, as 0 <= 0. Zero
  // and a nonzero number have a difference as large as the larger magnitude, so only a relative
  // tolerance of about 1 or more accepts them.
  return std::fabs(actual - expected) <= bound;
}

// Why two numbers are not near whatever the tolerance, when that is so.
template <class F>
std::string_view never_near(F actual, F expected) {
  if (std::isnan(actual) || std::isnan(expected)) return "a NaN is near nothing, not even a NaN";
  // Two equal infinities would get this note as well, so it is only right for a pair already found
  // not near.
  if (std::isinf(actual) || std::isinf(expected)) return "an infinity is near only an equal one";
  return {};
}

template <class F>
std::string report_as(Tolerance kind, F actual, F expected, F tolerance, const std::string& left,
                      const std::string& right) {
  const bool relative = kind == Tolerance::relative;
  std::string report =
      relative ? "assertion `|left - right| <= tolerance * max(|left|, |right|)` failed\n"
               : "assertion `|left - right| <= tolerance` failed\n";
  const F difference = std::fabs(actual - expected);
  std::string difference_text = diagnostic_text(difference);
  const std::string_view reason = never_near(actual, expected);
  // NaNs and infinities get no ratio, as it would say nothing about the distance. For 100 and 110
  // the line reads 10, then the relative difference 10 / 110, about 0.0909.
  if (relative && reason.empty()) {
    difference_text += ", relative ";
    difference_text += diagnostic_text(difference / larger_magnitude(actual, expected));
  }
  std::string tolerance_text = diagnostic_text(tolerance);
  if (relative) tolerance_text += " relative";
  // These are views into the strings above, which must stay alive and unchanged until the lines
  // are joined. The note stands last so that a span of four leaves it off.
  const Labelled lines[] = {{"left", left},
                            {"right", right},
                            {"difference", difference_text},
                            {"tolerance", tolerance_text},
                            {"note", reason}};
  // The note only when the numbers are never near.
  return report + internal::labelled_lines(std::span(lines, reason.empty() ? 4 : 5));
}

}  // namespace

bool is_near(Tolerance kind, float actual, float expected, float tolerance) {
  return near_as(kind, actual, expected, tolerance);
}
bool is_near(Tolerance kind, double actual, double expected, double tolerance) {
  return near_as(kind, actual, expected, tolerance);
}
bool is_near(Tolerance kind, long double actual, long double expected, long double tolerance) {
  return near_as(kind, actual, expected, tolerance);
}

std::string near_report(Tolerance kind, float actual, float expected, float tolerance,
                        const std::string& left, const std::string& right) {
  return report_as(kind, actual, expected, tolerance, left, right);
}
std::string near_report(Tolerance kind, double actual, double expected, double tolerance,
                        const std::string& left, const std::string& right) {
  return report_as(kind, actual, expected, tolerance, left, right);
}
std::string near_report(Tolerance kind, long double actual, long double expected,
                        long double tolerance, const std::string& left, const std::string& right) {
  return report_as(kind, actual, expected, tolerance, left, right);
}

}  // namespace harness::detail
