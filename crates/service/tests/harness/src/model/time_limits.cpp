/*
 * Looks up a kind's limits, classes a duration against them and parses limits from text. Both
 * overloads of `of` share one switch, where a value that matches no named kind gets the
 * unspecified limits. Parsing checks the form first, then the cap, then the order of the two
 * numbers, so a text wrong in several ways gets the error of the earliest check.
 */
#include "model/time_limits.hpp"

#include <cstdint>

#include "text/numbers.hpp"

namespace harness::internal {

const TimeLimit& TimeLimits::of(TestKind kind) const {
  switch (kind) {
    case TestKind::unit: return unit;
    case TestKind::integration: return integration;
    case TestKind::documentation: return documentation;
    case TestKind::unspecified: break;
  }
  return unspecified;
}

TimeLimit& TimeLimits::of(TestKind kind) {
  // The cast is sound because this overload runs only on a non-const object.
  return const_cast<TimeLimit&>(static_cast<const TimeLimits&>(*this).of(kind));
}

TimeClass TimeLimits::classify(TestKind kind, std::chrono::nanoseconds duration) const {
  // Tested first, as a critical time is normally over the warning limit too. With limits 50,100,
  // exactly 100 ms is still a warning and one nanosecond more is critical.
  if (duration >= critical_from(kind)) return TimeClass::critical;
  if (duration > of(kind).warning) return TimeClass::warning;
  return TimeClass::within;
}

Result<TimeLimit> parse_time_limit(std::string_view text) {
  const Error not_two_numbers{"expected two whole numbers of milliseconds, WARN_MS,CRITICAL_MS"};
  const auto comma = text.find(',');
  if (comma == std::string_view::npos) return not_two_numbers;
  // Milliseconds beyond a year are surely a typing error, and staying far
  // below the range of nanoseconds keeps comparisons exact.
  constexpr std::uint64_t kMaxMilliseconds = 365ULL * 24 * 3600 * 1000;
  const std::string_view parts[] = {text.substr(0, comma), text.substr(comma + 1)};
  std::uint64_t values[2] = {};
  // Noted rather than returned at once, so that "99999999999999,x" is reported as malformed, not
  // as above the cap.
  bool above_cap = false;
  for (std::size_t i = 0; i < 2; ++i) {
    if (const auto value = parse_whole_number(parts[i])) {
      values[i] = *value;
      above_cap = above_cap || *value > kMaxMilliseconds;
    } else if (!parts[i].empty() &&
               parts[i].find_first_not_of("0123456789") == std::string_view::npos) {
      // Digits only, too many for 64 bits: a whole number all the same.
      above_cap = true;
    } else {
      return not_two_numbers;
    }
  }
  if (above_cap) {
    return Error{"a limit must not be above " + std::to_string(kMaxMilliseconds) +
                 " milliseconds (a year)"};
  }
  const auto [warning, critical] = values;
  if (warning > critical) {
    return Error{"the warning limit must not be above the critical limit"};
  }
  return TimeLimit{std::chrono::milliseconds(warning), std::chrono::milliseconds(critical)};
}

}  // namespace harness::internal
