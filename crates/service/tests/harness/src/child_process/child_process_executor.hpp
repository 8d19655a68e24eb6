// ChildProcessExecutor: runs each test in a child process of its own, the
// same executable started with a private marker and the test's exact name
// (child_record.hpp), so that a test that crashes, exits or hangs fails alone
// and the run goes on.
//
// start() has a fork server make the child, a copy of this process as it
// stood before the run (fork_server.hpp), or else spawns it with
// posix_spawn; either way it starts with standard input on /dev/null,
// standard output and standard error together on one pipe (so what the test
// writes keeps its order, whichever way it writes: streams, C stdio,
// write(2), other threads) and the child's record on a second pipe, and no
// other descriptor of ours (close-on-exec for a spawned child, closed in a
// forked one). With capture off, the child
// writes straight to this process's standard output and error instead.
//
// RunningTest::wait() reads both pipes until the child has ended, so a child
// never blocks on a full pipe (each child is read by the thread that waits
// for it), kills it at its kind's critical time limit when limits are
// enforced, reaps it, and reports the facts: what the test wrote, the
// child's record when one came whole, its wait status, whether it was
// killed at the limit. The runner makes the verdict (outcome/verdict.hpp).
// While the executor exists, a StopSignalGuard ends the children when this
// process is interrupted or terminated.
//
// Threading: start() and wait() may run on several threads at once.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "child_process/fork_server.hpp"
#include "child_process/running_children.hpp"
#include "model/time_limits.hpp"
#include "process/spawn_plan.hpp"
#include "running/test_executor.hpp"

namespace harness::internal {

struct ChildProcessSettings {
  // What to start: this very executable unless a test of the harness asks
  // for another.
  std::string executable = "/proc/self/exe";
  bool capture = true;
  // Set with --ensure-time: a child still running at its kind's critical
  // limit (TimeLimits::critical_from) is killed, and its test fails as over
  // the limit.
  std::optional<TimeLimits> enforced_time_limits;
  // Up to this many fork servers (fork_server.hpp) make the children of the
  // tests of `registry`, when this very executable is what is started; 0,
  // or a test from elsewhere: its child is spawned.
  std::size_t fork_servers = 0;
  Registry registry;
};

class ChildProcessExecutor final : public TestExecutor {
 public:
  explicit ChildProcessExecutor(ChildProcessSettings settings);

  Started start(const TestDescriptor& test) override;

 private:
  [[nodiscard]] std::variant<service::Process, service::SpawnFailure> spawn(
      const TestDescriptor& test) const;

  ChildProcessSettings settings_;
  std::string program_name_;  // the children's argv[0]
  std::string token_;         // the run's, in every record a child sends
  // Made before the guard: the servers' children start with the signal
  // actions the process was started with.
  ForkServers servers_;
  StopSignalGuard stop_guard_;
};

}  // namespace harness::internal
