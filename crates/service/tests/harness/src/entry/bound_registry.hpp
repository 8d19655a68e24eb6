// The registry a run works from: the one handed to test_main, with each
// entry made by SERVICE_TEST_ENTRY_ELSEWHERE (a name and a kind, its run
// function null) bound to the one definition of that name the executable
// holds. A bound entry takes the definition's name text, source place and
// run function and keeps what the registry said of it (kind, ignored,
// expected failure), so that it reads as SERVICE_TEST_ENTRY's entry would:
// in lists, reports and the search for tests left out.
//
// The registry's order is its own (names do not change in binding). A
// registry whose entries all have their run functions is used as it is,
// with no copy; otherwise the BoundRegistry owns a copy, and entries()
// views it for as long as the BoundRegistry lives. Built once, by the
// entry, before anything else; read-only after.
#pragma once

#include <utility>
#include <vector>

#include "service/harness/descriptor.hpp"
#include "service/harness/test_definition.hpp"
#include "text/result.hpp"

namespace harness::internal {

class BoundRegistry {
 public:
  explicit BoundRegistry(Registry registry) : given_(registry) {}
  explicit BoundRegistry(std::vector<TestDescriptor> bound) : bound_(std::move(bound)) {}

  [[nodiscard]] Registry entries() const { return bound_.empty() ? given_ : Registry(bound_); }

 private:
  Registry given_;
  std::vector<TestDescriptor> bound_;
};

// `registry` with every entry that has no run function bound to the
// definition in `defined` of its name; or, when some such entry's name has
// no definition or several, the error naming each such entry (and the
// places of the several), to show after "error: ".
Result<BoundRegistry> bind_registry(Registry registry, TestDefinitions defined);

}  // namespace harness::internal
