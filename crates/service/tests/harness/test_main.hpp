// The harness's entry: command line -> selection -> runner -> reporter ->
// exit status. Only this layer prints errors and chooses the exit status.
//
//   int main(int argc, char** argv) {
//     return harness::test_main(argc, argv, TEST_REGISTRY);
//   }
//
// Environment variables read here:
//   SERVICE_TEST_THREADS    default number of worker threads (a positive
//                           whole number); --test-threads overrides it and
//                           the variable is then not read
//   SERVICE_TEST_NOCAPTURE  any value but "0" turns output capture off
//   NO_COLOR                a non-empty value keeps colour off under --color auto
//   SERVICE_TEST_TIME_*     time limits by kind, read only with --report-time
//                           or --ensure-time (time_limits.hpp)
//   SERVICE_BACKTRACE       see fatal/backtrace.hpp
// An invalid value ends the process with status 101 before any test starts.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "harness/descriptor.hpp"

namespace harness {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 101;

inline constexpr const char* kThreadsVariable = "SERVICE_TEST_THREADS";
inline constexpr const char* kNoCaptureVariable = "SERVICE_TEST_NOCAPTURE";

// What the harness takes from its surroundings, gathered in one place so the
// rest can be driven by tests.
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

// Runs the harness over `registry` with `arguments` (program path first) and
// returns the exit status. Writes the report to standard output and errors
// to standard error.
int run_harness(std::span<const std::string_view> arguments, Registry registry,
                const Environment& environment);

// The usual entry point: reads the process's arguments and environment.
int test_main(int argc, char** argv, Registry registry);

}  // namespace harness
