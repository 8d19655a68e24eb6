// DirectTests: the tests that the main thread starts itself, each on a thread
// of its own, when no more are selected than may run at once: no launcher
// threads then. Each test's thread tells the scheduler when the test has
// ended (Scheduler::Event::Kind::ended); the main thread then waits for it,
// which no longer blocks, and hands over its verdict.
//
// A test the system refuses a thread waits until another test has ended and
// been waited for; when none is left running, it is tried again for as long
// as the run's StartPatience allows, then fails with the system's reason.
//
// Threading: the main thread only; the end notices come through the
// scheduler.
// REQUIRES: the executor tells_end().
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "outcome/verdict.hpp"
#include "running/scheduler.hpp"
#include "running/start_patience.hpp"
#include "running/test_executor.hpp"

namespace harness::internal {

class DirectTests {
 public:
  // REQUIRES: all four outlive this.
  DirectTests(Scheduler& scheduler, TestExecutor& executor, Verdicts& verdicts,
              StartPatience& patience)
      : scheduler_(scheduler), executor_(executor), verdicts_(verdicts), patience_(patience) {}
  // Waits for the tests still running, should the run end early.
  ~DirectTests();
  DirectTests(const DirectTests&) = delete;
  DirectTests& operator=(const DirectTests&) = delete;

  // Starts every test that can be claimed now, the one refused last first.
  void start_claimable();

  // `test` has told its end: waits for it and hands its verdict to the
  // scheduler.
  void ended(const SelectedTest& test);

 private:
  // False when the system refused and other tests still run.
  bool start(const SelectedTest& test);

  Scheduler& scheduler_;
  TestExecutor& executor_;
  Verdicts& verdicts_;
  StartPatience& patience_;
  std::vector<std::pair<const SelectedTest*, std::unique_ptr<RunningTest>>> running_;
  const SelectedTest* refused_ = nullptr;  // claimed, to be tried again
};

}  // namespace harness::internal
