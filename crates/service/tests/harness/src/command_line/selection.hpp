// select_tests: which tests of a registry a run covers, in registry order.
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
// shuffle comes after it and reorders only the shard. Pure: the registry is
// only read.
#pragma once

#include "model/selection.hpp"
#include "service/harness/descriptor.hpp"

namespace harness::internal {

Selection select_tests(Registry registry, const SelectionCriteria& criteria, Shard shard = {});

}  // namespace harness::internal
