// InProcessExecutor: runs each test in this process, on a thread of its own
// named after the test, with what the test and the threads it starts write
// to standard output and standard error captured into the test's result
// (capture.hpp, test_context.hpp) when capture is on.
//
// With one worker, tests run one at a time, so the C++ streams' state is put
// back after each test for the next one. The buffers of output that nothing
// will show are kept (one per worker) for later tests, the captured output
// of each test starting in one of them.
//
// Test threads share the allocator's arenas, one among every four tests that
// run at once (running/start_up/allocator_arenas.hpp).
//
// While it exists, a test that ends the process, by a signal, exit() or
// quick_exit(), is named on standard error as it does (crash_report.hpp).
//
// REQUIRES: created and destroyed while no test thread runs.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "in_process/capture.hpp"
#include "in_process/crash_report.hpp"
#include "platform/stack_pool.hpp"
#include "running/start_up/launcher_processors.hpp"
#include "running/test_executor.hpp"

namespace harness::internal {

class InProcessExecutor final : public TestExecutor {
 public:
  // `tests`: how many tests the run may start. REQUIRES: worker_threads >= 1.
  InProcessExecutor(bool capture, std::size_t worker_threads, std::size_t tests);

  Started start(const TestDescriptor& test) override;
  [[nodiscard]] bool tells_end() const override { return true; }
  Started start_telling_end(const TestDescriptor& test,
                            const std::function<void()>& ended) override;
  // Keeps the launcher on a processor of its own (running/start_up/launcher_processors.hpp).
  void prepare_launcher(std::size_t launcher) override;
  void reuse_output_buffer(std::string&& buffer) override;

 private:
  std::string spare_buffer();

  // First made and last gone: a test that ends the process while any test
  // thread may run is reported.
  CrashReportWatch crash_watch_;
  bool capture_;
  bool alone_;
  std::optional<UnbufferedStandardOutput> unbuffered_;
  LauncherProcessors processors_;
  // One stack for each test that may run at once, each as deep as a
  // default thread's with an alternate signal stack beside it for the crash
  // line, given back when its thread is joined.
  StackPool stacks_;
  std::mutex spare_mutex_;
  std::vector<std::string> spare_buffers_;  // capacity fixed: one per worker
  // How many spare_buffers_ holds, changed under the lock and read before
  // it: tests that write nothing leave no buffer, and their starts take no
  // lock to learn so.
  std::atomic<std::size_t> spare_count_{0};
};

}  // namespace harness::internal
