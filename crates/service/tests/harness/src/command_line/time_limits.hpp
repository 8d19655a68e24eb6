// Time limits of tests, by kind: above its warning limit a test's time is
// marked as a warning, above its critical limit as critical, and with
// --ensure-time a test over its critical limit fails.
//
// Each kind's limits can be changed through an environment variable holding
// "WARN_MS,CRITICAL_MS" (whole milliseconds, warning not above critical);
// the variables and their defaults are rows of the environment table
// (environment_table.hpp).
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

// The limits of `kind` while its variable is unset: the variable's default.
TimeLimit default_time_limit(TestKind kind);

struct TimeLimits {
  TimeLimit unit = default_time_limit(TestKind::unit);
  TimeLimit integration = default_time_limit(TestKind::integration);
  TimeLimit documentation = default_time_limit(TestKind::documentation);
  TimeLimit unspecified = default_time_limit(TestKind::unspecified);

  [[nodiscard]] const TimeLimit& of(TestKind kind) const;
  TimeLimit& of(TestKind kind);
  // within up to the warning limit, warning up to the critical limit,
  // critical beyond.
  [[nodiscard]] TimeClass classify(TestKind kind, std::chrono::nanoseconds duration) const;
};

// Parses "WARN_MS,CRITICAL_MS"; on failure, the reason.
std::variant<TimeLimit, std::string> parse_time_limit(std::string_view text);

}  // namespace harness::internal
