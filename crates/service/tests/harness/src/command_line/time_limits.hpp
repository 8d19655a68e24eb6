// Time limits of tests, by kind: above its warning limit a test's time is
// marked as a warning, above its critical limit as critical, and with
// --ensure-time a test over its critical limit fails.
//
// Each kind's limits can be changed through an environment variable holding
// "WARN_MS,CRITICAL_MS" (whole milliseconds, warning not above critical):
//   SERVICE_TEST_TIME_UNIT, SERVICE_TEST_TIME_INTEGRATION,
//   SERVICE_TEST_TIME_DOCTEST (documentation tests),
//   SERVICE_TEST_TIME_UNSPECIFIED.
#pragma once

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "harness/descriptor.hpp"

namespace harness::internal {

inline constexpr TestKind kTestKinds[] = {TestKind::unit, TestKind::integration,
                                          TestKind::documentation, TestKind::unspecified};

struct TimeLimit {
  std::chrono::milliseconds warning;
  std::chrono::milliseconds critical;
};

enum class TimeClass { within, warning, critical };

struct TimeLimits {
  TimeLimit unit{std::chrono::milliseconds(50), std::chrono::milliseconds(100)};
  TimeLimit integration{std::chrono::milliseconds(500), std::chrono::milliseconds(1000)};
  TimeLimit documentation{std::chrono::milliseconds(500), std::chrono::milliseconds(1000)};
  TimeLimit unspecified{std::chrono::milliseconds(500), std::chrono::milliseconds(1000)};

  [[nodiscard]] const TimeLimit& of(TestKind kind) const;
  TimeLimit& of(TestKind kind);
  // within up to the warning limit, warning up to the critical limit,
  // critical beyond.
  [[nodiscard]] TimeClass classify(TestKind kind, std::chrono::nanoseconds duration) const;
};

// The variable that sets the limits of `kind`.
const char* time_limit_variable(TestKind kind);

// Parses "WARN_MS,CRITICAL_MS"; on failure, the reason.
std::variant<TimeLimit, std::string> parse_time_limit(std::string_view text);

}  // namespace harness::internal
