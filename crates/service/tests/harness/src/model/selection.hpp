// The selection's data: what chooses the tests of a run (SelectionCriteria,
// the Shard), and what was chosen (the Selection, each SelectedTest in the
// order it is to run). Plain values, made by the command line's
// select_tests (command_line/selection.hpp) and read by the runner, the
// scheduler and the test list; copied freely, shared by no thread while
// anything changes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "service/harness/descriptor.hpp"

namespace harness::internal {

// What becomes of the tests a registry marks ignored: reported as ignored
// without running (the default), run like the others, or the only ones run.
enum class IgnoredTests { not_run, run_too, run_only };

// What chooses the tests: the command line's filters (or the environment's,
// when it gives none), skips and the ignored tests' fate.
struct SelectionCriteria {
  std::vector<std::string> filters;  // keep tests whose names contain one
  std::vector<std::string> skip;     // then drop those whose names contain one
  bool exact = false;                // filters and skips match whole names
  IgnoredTests ignored = IgnoredTests::not_run;
  bool exclude_expected_failures = false;
  // Benchmarks alone were asked for: the tests are listed, but as ignored.
  bool benches_only = false;
};

struct SelectedTest {
  const TestDescriptor* test;
  bool report_ignored;  // listed as ignored instead of being run
};

// One of `total` shards, `index` counted from 0. The default is the whole
// selection. REQUIRES: index < total.
struct Shard {
  std::uint64_t index = 0;
  std::uint64_t total = 1;
};

struct Selection {
  std::vector<SelectedTest> tests;  // in the order they are to be run
  std::size_t filtered_out = 0;
  std::optional<std::uint64_t> shuffle_seed;  // set once the order is shuffled
};

}  // namespace harness::internal
