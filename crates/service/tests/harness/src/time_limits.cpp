/*
 * Maps a test kind to its time limits and to the name of the variable for them, and parses the
 * text of such a limit. classify and the non-const of both go through the const of, so a kind is
 * matched to its field in one place. parse_time_limit returns a failure as a message and leaves
 * printing to its caller.
 */
#include "harness/internal/time_limits.hpp"

#include <cstdint>
#include <variant>

#include "harness/internal/whole_number.hpp"

namespace harness::internal {
namespace {

std::optional<std::uint64_t> whole_number(std::string_view text) {
  const auto parsed = parse_whole_number(text);
  if (const auto* value = std::get_if<std::uint64_t>(&parsed)) return *value;
  return std::nullopt;
}

}  // namespace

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
  // Casting const away is allowed here, as this overload is chosen only for a non-const object.
  return const_cast<TimeLimit&>(static_cast<const TimeLimits&>(*this).of(kind));
}

TimeClass TimeLimits::classify(TestKind kind, std::chrono::nanoseconds duration) const {
  const TimeLimit& limit = of(kind);
  // The critical limit is tested first because a duration above it normally exceeds the warning
  // limit too. A duration exactly at a limit does not exceed it.
  if (duration > limit.critical) return TimeClass::critical;
  if (duration > limit.warning) return TimeClass::warning;
  return TimeClass::within;
}

const char* time_limit_variable(TestKind kind) {
  switch (kind) {
    case TestKind::unit: return "SERVICE_TEST_TIME_UNIT";
    case TestKind::integration: return "SERVICE_TEST_TIME_INTEGRATION";
    case TestKind::documentation: return "SERVICE_TEST_TIME_DOCTEST";
    case TestKind::unspecified: break;
  }
  return "SERVICE_TEST_TIME_UNSPECIFIED";
}

std::variant<TimeLimit, std::string> parse_time_limit(std::string_view text) {
  const auto comma = text.find(',');
  if (comma == std::string_view::npos) {
    return std::string("expected two whole numbers of milliseconds, WARN_MS,CRITICAL_MS");
  }
  // Milliseconds beyond a year are surely a typing error, and staying far
  // below the range of nanoseconds keeps comparisons exact.
  constexpr std::uint64_t kMaxMilliseconds = 365ULL * 24 * 3600 * 1000;
  const auto warning = whole_number(text.substr(0, comma));
  // A second comma ends up in this part, so "1,2,3" is refused for its "2,3".
  const auto critical = whole_number(text.substr(comma + 1));
  if (!warning || !critical || *warning > kMaxMilliseconds || *critical > kMaxMilliseconds) {
    return std::string("expected two whole numbers of milliseconds, WARN_MS,CRITICAL_MS");
  }
  // Equal limits are accepted: with "100,100" a test goes from within straight to critical.
  if (*warning > *critical) {
    return std::string("the warning limit must not be above the critical limit");
  }
  return TimeLimit{std::chrono::milliseconds(*warning), std::chrono::milliseconds(*critical)};
}

}  // namespace harness::internal
