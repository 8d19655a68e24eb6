/*
 * Gathers variables, terminal state and processor count into one Environment, then derives the
 * run's settings from it and the command line. from_process keeps the variables as raw text and
 * judges nothing. A bad value therefore becomes a SetupError when the function that needs it is
 * called, and not before. The functions that take Options look there first, so a setting given on
 * the command line wins.
 */
#include "harness/environment.hpp"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "harness/utf8.hpp"
#include "harness/whole_number.hpp"
#include "harness/worker_count.hpp"

namespace harness {
namespace {

// The kind's own value, not its place here, is the index into the four time_limits slots. This
// order decides which of several bad limits is reported.
constexpr std::array kKinds = {TestKind::unit, TestKind::integration, TestKind::documentation,
                               TestKind::unspecified};

// A variable set to nothing gives an empty string, not nullopt. The difference counts: an empty
// SERVICE_TEST_NOCAPTURE turns capture off, while an empty NO_COLOR has no effect.
std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

}  // namespace

Environment Environment::from_process() {
  Environment environment;
  environment.test_threads = variable(kThreadsVariable);
  environment.no_capture = variable(kNoCaptureVariable);
  environment.no_color = variable("NO_COLOR");
  for (const TestKind kind : kKinds) {
    environment.time_limits[static_cast<std::size_t>(kind)] = variable(time_limit_variable(kind));
  }
  environment.stdout_is_terminal = ::isatty(STDOUT_FILENO) == 1;
  environment.available_parallelism = harness::available_parallelism();
  return environment;
}

std::variant<std::size_t, SetupError> worker_threads(const Options& options,
                                                     const Environment& environment) {
  if (options.test_threads) return *options.test_threads;
  if (!environment.test_threads) return environment.available_parallelism;
  const std::string& text = *environment.test_threads;
  const auto parsed = parse_whole_number(text);
  const auto* value = std::get_if<std::uint64_t>(&parsed);
  // The null test must come first, as the others read through the pointer. The SIZE_MAX test keeps
  // the cast below from cutting the number short where size_t is narrower than 64 bits.
  if (value == nullptr || *value == 0 || *value > SIZE_MAX) {
    return SetupError{std::string(kThreadsVariable) +
                      " must be a positive whole number, but it is '" +
                      escape_invalid_utf8(text) + "'"};
  }
  return static_cast<std::size_t>(*value);
}

bool capture_enabled(const Options& options, const Environment& environment) {
  if (options.no_capture) return false;
  return !environment.no_capture || *environment.no_capture == "0";
}

bool color_enabled(const Options& options, const Environment& environment, bool capture) {
  switch (options.color) {
    case ColorChoice::always: return true;
    case ColorChoice::never: return false;
    case ColorChoice::automatic: break;
  }
  const bool no_color = environment.no_color && !environment.no_color->empty();
  return capture && environment.stdout_is_terminal && !no_color;
}

std::variant<TimeLimits, SetupError> time_limits(const Environment& environment) {
  TimeLimits limits;
  for (const TestKind kind : kKinds) {
    const auto& text = environment.time_limits[static_cast<std::size_t>(kind)];
    // An unset variable leaves that kind's default limit in place.
    if (!text) continue;
    auto parsed = parse_time_limit(*text);
    if (const auto* reason = std::get_if<std::string>(&parsed)) {
      return SetupError{std::string(time_limit_variable(kind)) + " is '" +
                        escape_invalid_utf8(*text) + "': " + *reason};
    }
    limits.of(kind) = std::get<TimeLimit>(parsed);
  }
  return limits;
}

}  // namespace harness
