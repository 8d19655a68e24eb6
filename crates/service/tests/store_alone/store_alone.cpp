// The store in a program of its own, without the harness: nothing installs
// a backtrace recorder, so its fatal errors are raised whole but carry no
// backtrace, whatever SERVICE_BACKTRACE says (CTest runs it with "full").
// A recorder the program installs itself is the one raise_fatal calls, and
// stays. Prints each broken expectation and exits 1; 0 when all hold.
#include <cstdint>
#include <iostream>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "record_builders.hpp"
#include "repository_test_peer.hpp"
#include "service/db/repository.hpp"
#include "service/fatal/backtrace_recorder.hpp"
#include "service/fatal/fatal_error.hpp"

namespace {

using service::db::Repository;
using service::db::RepositoryTestPeer;

int broken = 0;

void expect(bool holds, std::string_view what) {
  if (holds) return;
  std::cerr << "store_alone: expected " << what << '\n';
  ++broken;
}

// The fatal error of a version overflow, raised by the store itself.
std::optional<service::FatalError> overflow_error() {
  Repository repo;
  (void)repo.upsert_item(persistence_tests::make_item("x", "p"), 0);
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  RepositoryTestPeer::set_item_version(repo, "x", kMax);
  try {
    (void)repo.upsert_item(persistence_tests::make_item("x", "p"), kMax);
  } catch (const service::FatalError& error) {
    return error;
  }
  return std::nullopt;
}

std::string program_recorder() { return "recorded by the program\n"; }
std::string other_recorder() { return "recorded by another\n"; }

}  // namespace

int main() {
  expect(service::installed_backtrace_recorder() == nullptr, "no recorder at the start");
  const auto unrecorded = overflow_error();
  expect(unrecorded.has_value(), "the overflow to raise a fatal error");
  if (unrecorded) {
    expect(unrecorded->message() == "attempt to add with overflow", "the overflow's message");
    expect(std::string_view(unrecorded->location().file) == "crates/service/src/db/repository.cpp",
           "the overflow located in the store");
    expect(unrecorded->backtrace().empty(), "no backtrace without a recorder");
  }

  expect(service::install_backtrace_recorder(&program_recorder), "the first recorder installed");
  expect(!service::install_backtrace_recorder(&other_recorder), "a second recorder refused");
  expect(service::install_backtrace_recorder(&program_recorder),
         "the same recorder accepted again");
  const auto recorded = overflow_error();
  expect(recorded && recorded->backtrace() == program_recorder(),
         "the backtrace of the recorder installed first");
  return broken == 0 ? 0 : 1;
}
