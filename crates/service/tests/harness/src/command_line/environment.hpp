// Environment: what a run takes from its surroundings besides the command
// line, gathered in one place so that the decisions made from it (resolve.hpp)
// can be tested without a process around them.
//
// The variables it holds, what each does and its default are rows of the
// environment table (environment_table.hpp). Paths are used as given. The
// build counts as surroundings too: whether it was made to run each test in
// a child process of its own (the CMake option SERVICE_ISOLATE_TESTS).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace harness::internal {

// Each variable's value, unset when the variable is; the table row of a
// field names its variable.
struct Environment {
  std::optional<std::string> test_threads;
  std::optional<std::string> no_capture;
  std::optional<std::string> isolate;
  std::optional<std::string> spawn_children;
  std::optional<std::string> no_color;
  std::array<std::optional<std::string>, 4> time_limits;  // indexed by TestKind
  std::optional<std::string> shard_index;
  std::optional<std::string> total_shards;
  std::optional<std::string> shard_status_file;
  std::optional<std::string> test_only;
  std::optional<std::string> xml_output_file;
  std::optional<std::string> premature_exit_file;
  std::optional<std::string> warnings_output_file;
  bool stdout_is_terminal = false;
  // Built with SERVICE_ISOLATE_TESTS: tests run in child processes unless
  // --force-run-in-process asks otherwise, as they do in any build with
  // --isolate or SERVICE_TEST_ISOLATE.
  bool isolation_build = false;
  std::size_t available_parallelism = 1;
  // Gives a fresh seed for a shuffle that names none; called only then.
  // When unset, such a shuffle uses seed 0.
  std::uint64_t (*draw_seed)() = nullptr;

  static Environment from_process();
};

}  // namespace harness::internal
