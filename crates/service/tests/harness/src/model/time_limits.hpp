// Time limits of tests, by kind: above its warning limit a test's time is
// marked as a warning, above its critical limit as critical, and with
// --ensure-time a test over its critical limit fails.
//
// Each kind's limits can be changed through an environment variable holding
// "WARN_MS,CRITICAL_MS" (whole milliseconds, warning not above critical);
// the defaults below are what holds while it is unset, and the environment
// table (command_line/environment_table.hpp) states them in its rows' text,
// made from these constants. Plain values; parse_time_limit is pure.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "model/time_class.hpp"
#include "service/harness/descriptor.hpp"
#include "text/result.hpp"

namespace harness::internal {

struct TimeLimit {
  std::chrono::milliseconds warning;
  std::chrono::milliseconds critical;
};

// The limits of unit tests while their variable is unset, and those of
// every other kind.
inline constexpr TimeLimit kDefaultUnitLimit{std::chrono::milliseconds(50),
                                             std::chrono::milliseconds(100)};
inline constexpr TimeLimit kDefaultOtherLimit{std::chrono::milliseconds(500),
                                              std::chrono::milliseconds(1000)};

// The limits of `kind` while its variable is unset.
constexpr TimeLimit default_time_limit(TestKind kind) {
  return kind == TestKind::unit ? kDefaultUnitLimit : kDefaultOtherLimit;
}

struct TimeLimits {
  TimeLimit unit = default_time_limit(TestKind::unit);
  TimeLimit integration = default_time_limit(TestKind::integration);
  TimeLimit documentation = default_time_limit(TestKind::documentation);
  TimeLimit unspecified = default_time_limit(TestKind::unspecified);

  [[nodiscard]] const TimeLimit& of(TestKind kind) const;
  TimeLimit& of(TestKind kind);
  // within up to the warning limit, warning up to the critical limit,
  // critical from critical_from(kind) on.
  [[nodiscard]] TimeClass classify(TestKind kind, std::chrono::nanoseconds duration) const;
  // The shortest time that is critical for `kind`, just beyond its critical
  // limit: where an executor that enforces the limits stops a test.
  [[nodiscard]] std::chrono::nanoseconds critical_from(TestKind kind) const {
    return of(kind).critical + std::chrono::nanoseconds(1);
  }
};

// Parses "WARN_MS,CRITICAL_MS"; on failure, the error that says why.
Result<TimeLimit> parse_time_limit(std::string_view text);

// A limit as its variable holds it, "50,100": made at compile time, so that
// a table of constants can show it.
class TimeLimitText {
 public:
  constexpr explicit TimeLimitText(TimeLimit limit) {
    append(limit.warning.count());
    chars_[size_++] = ',';
    append(limit.critical.count());
  }
  [[nodiscard]] constexpr std::string_view view() const { return {chars_.data(), size_}; }

 private:
  constexpr void append(std::chrono::milliseconds::rep value) {
    std::array<char, 20> digits{};
    std::size_t count = 0;
    do {
      digits[count++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value > 0);
    while (count > 0) chars_[size_++] = digits[--count];
  }

  std::array<char, 42> chars_{};
  std::size_t size_ = 0;
};

}  // namespace harness::internal
