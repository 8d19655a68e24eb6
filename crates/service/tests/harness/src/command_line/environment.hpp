// Environment: what a run takes from its surroundings besides the command
// line, gathered in one place so that the decisions made from it (resolve.hpp)
// can be tested without a process around them.
//
//   SERVICE_TEST_THREADS    default number of worker threads (a positive
//                           whole number); not read when --test-threads is
//                           given
//   SERVICE_TEST_NOCAPTURE  any value but "0" turns output capture off
//   NO_COLOR                a non-empty value keeps colour off under
//                           --color auto
//   SERVICE_TEST_TIME_*     time limits by kind (time_limits.hpp), read only
//                           with --report-time or --ensure-time
//
// and what build systems that run tests across machines tell every test
// process, each used only when set:
//
//   TEST_TOTAL_SHARDS, TEST_SHARD_INDEX
//                           the number of shards and this process's shard
//                           (from 0); both or neither; --shard overrides them
//   TEST_SHARD_STATUS_FILE  touched before anything runs, to acknowledge
//                           that the executable shards
//   TESTBRIDGE_TEST_ONLY    a filter, when the command line gives none
//   XML_OUTPUT_FILE         where a JUnit report of the run also goes
//   TEST_PREMATURE_EXIT_FILE  exists while tests run, so that a process that
//                           ends half-way leaves it behind
//   TEST_WARNINGS_OUTPUT_FILE  where the harness's warnings also go
//
// Paths are used as given. SERVICE_BACKTRACE is read where failures are
// raised (fatal/backtrace.hpp). The build counts as surroundings too: whether
// it was made to run each test in a child process of its own (the CMake
// option SERVICE_ISOLATE_TESTS).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace harness::internal {

inline constexpr const char* kThreadsVariable = "SERVICE_TEST_THREADS";
inline constexpr const char* kNoCaptureVariable = "SERVICE_TEST_NOCAPTURE";
inline constexpr const char* kShardIndexVariable = "TEST_SHARD_INDEX";
inline constexpr const char* kTotalShardsVariable = "TEST_TOTAL_SHARDS";
inline constexpr const char* kTestOnlyVariable = "TESTBRIDGE_TEST_ONLY";

struct Environment {
  std::optional<std::string> test_threads;  // SERVICE_TEST_THREADS
  std::optional<std::string> no_capture;    // SERVICE_TEST_NOCAPTURE
  std::optional<std::string> no_color;      // NO_COLOR
  // SERVICE_TEST_TIME_UNIT, _INTEGRATION, _DOCTEST, _UNSPECIFIED, indexed
  // by TestKind.
  std::array<std::optional<std::string>, 4> time_limits;
  std::optional<std::string> shard_index;           // TEST_SHARD_INDEX
  std::optional<std::string> total_shards;          // TEST_TOTAL_SHARDS
  std::optional<std::string> shard_status_file;     // TEST_SHARD_STATUS_FILE
  std::optional<std::string> test_only;             // TESTBRIDGE_TEST_ONLY
  std::optional<std::string> xml_output_file;       // XML_OUTPUT_FILE
  std::optional<std::string> premature_exit_file;   // TEST_PREMATURE_EXIT_FILE
  std::optional<std::string> warnings_output_file;  // TEST_WARNINGS_OUTPUT_FILE
  bool stdout_is_terminal = false;
  // Built with SERVICE_ISOLATE_TESTS: tests run in child processes unless
  // --force-run-in-process asks otherwise.
  bool isolation_build = false;
  std::size_t available_parallelism = 1;
  // Gives a fresh seed for a shuffle that names none; called only then.
  // When unset, such a shuffle uses seed 0.
  std::uint64_t (*draw_seed)() = nullptr;

  static Environment from_process();
};

}  // namespace harness::internal
