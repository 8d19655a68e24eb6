// How a test gets run, on a launcher thread or on the main thread: started
// through the executor and waited for (run_to_end), then given its verdict.
//
// A Launcher is a thread that claims tests from the scheduler one at a
// time, has them run, and hands the results back through it. A test it
// cannot start (no thread or memory for it) is given back to the main thread
// and the launcher ends, since its own thread may be what the test lacks.
#pragma once

#include <pthread.h>

#include <cstddef>

#include "outcome/verdict.hpp"
#include "platform/sanitized_build.hpp"
#include "platform/stack_pool.hpp"
#include "running/scheduler.hpp"
#include "running/start_patience.hpp"
#include "running/test_executor.hpp"
#include "text/result.hpp"

namespace harness::internal {

// Starts `test` and waits for it, trying again whenever another test has
// ended after a start failed, or, with none left running whose end could
// free anything, for as long as `patience` allows. The start's error when
// that did not help either, saying how long the system refused; without
// `patience`, the error as soon as no running test is left.
Result<TestEnd> run_to_end(const TestDescriptor& test, TestExecutor& executor, Scheduler& scheduler,
                           StartPatience* patience);

class Launcher {
 public:
  // It needs little stack of its own, but the sanitizers keep their
  // bookkeeping on every thread's stack and want more.
  static constexpr std::size_t kStackBytes = std::size_t{kSanitizedBuild ? 2048 : 256} * 1024;

  // REQUIRES: all of them outlive the launcher.
  Launcher(std::size_t id, Scheduler& scheduler, TestExecutor& executor, Verdicts& verdicts,
           StackPool& stacks)
      : id_(id), scheduler_(scheduler), executor_(executor), verdicts_(verdicts), stacks_(stacks) {}
  Launcher(const Launcher&) = delete;
  Launcher& operator=(const Launcher&) = delete;
  // Joins the thread: it ends once the scheduler has no test left to claim.
  ~Launcher();

  // False when the system gives no thread for it.
  bool start();

  [[nodiscard]] std::size_t id() const { return id_; }

 private:
  static void* body(void* self);
  void serve();

  std::size_t id_;
  Scheduler& scheduler_;
  TestExecutor& executor_;
  Verdicts& verdicts_;
  StackPool& stacks_;
  StackPool::Stack stack_;
  pthread_t thread_{};
  bool started_ = false;
};

}  // namespace harness::internal
