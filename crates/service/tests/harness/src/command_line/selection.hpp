// Selection: which tests of a registry a run covers, in registry order.
//
//   1. keep tests whose names contain one of the filters (all, without
//      filters); with `exact`, whose names equal one;
//   2. drop tests whose names contain (equal, with `exact`) a skip text;
//   3. with IgnoredTests::run_only keep only ignored tests, and run them; with
//      IgnoredTests::run_too run ignored tests like the others;
//   4. drop expected-failure tests when asked to;
//   5. keep only the tests of `shard`: the test at position P of what steps
//      1 to 4 kept (in registry order, counted from 0) belongs to shard
//      P mod total.
// Tests left in but not to be run (ignored ones by default, every test when
// only benchmarks are asked for) are reported as ignored, and they take their
// place in the shards like the others. `filtered_out` counts the registered
// tests that the steps left out, other shards' tests included.
//
// The shard is cut here, from the registry order, so that every process of a
// sharded run (whatever machine, whatever executor) cuts the same shards; a
// shuffle comes after it and reorders only the shard.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "harness/descriptor.hpp"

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

Selection select_tests(Registry registry, const SelectionCriteria& criteria, Shard shard = {});

}  // namespace harness::internal
