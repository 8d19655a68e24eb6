// Environment: what a run takes from its surroundings besides the command
// line, gathered in one place so that the decisions made from it can be
// tested without a process around them.
//
//   SERVICE_TEST_THREADS    default number of worker threads (a positive
//                           whole number); not read when --test-threads is
//                           given
//   SERVICE_TEST_NOCAPTURE  any value but "0" turns output capture off
//   NO_COLOR                a non-empty value keeps colour off under
//                           --color auto
//   SERVICE_TEST_TIME_*     time limits by kind (time_limits.hpp), read only
//                           with --report-time or --ensure-time
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <variant>

#include "harness/options.hpp"
#include "harness/time_limits.hpp"

namespace harness {

inline constexpr const char* kThreadsVariable = "SERVICE_TEST_THREADS";
inline constexpr const char* kNoCaptureVariable = "SERVICE_TEST_NOCAPTURE";

struct Environment {
  std::optional<std::string> test_threads;  // SERVICE_TEST_THREADS
  std::optional<std::string> no_capture;    // SERVICE_TEST_NOCAPTURE
  std::optional<std::string> no_color;      // NO_COLOR
  // SERVICE_TEST_TIME_UNIT, _INTEGRATION, _DOCTEST, _UNSPECIFIED, indexed
  // by TestKind.
  std::array<std::optional<std::string>, 4> time_limits;
  bool stdout_is_terminal = false;
  std::size_t available_parallelism = 1;

  static Environment from_process();
};

// A setting that the environment holds in a form that cannot be used, with
// the message to show after "error: ".
struct SetupError {
  std::string message;
};

// --test-threads, else SERVICE_TEST_THREADS, else the available processors.
std::variant<std::size_t, SetupError> worker_threads(const Options& options,
                                                     const Environment& environment);

// Off with --no-capture, or when SERVICE_TEST_NOCAPTURE is set to anything
// but "0".
bool capture_enabled(const Options& options, const Environment& environment);

// always and never decide alone; auto colours only when output is captured,
// standard output is a terminal and NO_COLOR is unset or empty.
bool color_enabled(const Options& options, const Environment& environment, bool capture);

// The default limits, changed by whichever SERVICE_TEST_TIME_* variables are
// set.
std::variant<TimeLimits, SetupError> time_limits(const Environment& environment);

}  // namespace harness
