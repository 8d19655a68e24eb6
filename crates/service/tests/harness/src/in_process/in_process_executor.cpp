#include "in_process/in_process_executor.hpp"

#include <pthread.h>

#include <cerrno>
#include <functional>
#include <new>
#include <optional>
#include <string>

#include "in_process/capture.hpp"
#include "in_process/crash_report.hpp"
#include "outcome/test_context.hpp"
#include "outcome/test_invocation.hpp"
#include "platform/start_signals.hpp"
#include "platform/system_error.hpp"
#include "platform/thread_name.hpp"
#include "running/start_up/allocator_arenas.hpp"

namespace harness::internal {
namespace {

// Room for the crash line's handler, its frame and its line, far above
// MINSIGSTKSZ.
constexpr std::size_t kAlternateStackBytes = std::size_t{64} * 1024;

// Whether this thread is a launcher kept on one processor: the test threads
// it starts begin there and must give themselves the whole set back.
thread_local bool pinned_launcher = false;

struct ThreadWork {
  TestEnd end;
  TestContext* context = nullptr;               // made by the starter, one reference the thread's
  const LauncherProcessors* release = nullptr;  // set when started by a pinned launcher
  bool capture = false;
  bool alone = false;
  const StackPool::Stack* stack = nullptr;  // the thread's, set before it starts
  std::function<void()> ended;
};

// The test, on its own thread.
void run_test(ThreadWork& work) {
  TestEnd& end = work.end;
  const TestDescriptor& test = *end.test;
  const CrashReportScope crash_report(test, work.stack->alternate, work.stack->alternate_size);
  name_this_thread(test.name);
  // Bound for the whole test, the failure report its thread writes
  // included; what the test's threads write later goes to the console.
  OwnTestContext context(work.context, std::move(end.captured_output));
  end.body = invoke_timed([&] {
    std::optional<StreamStateRestorer> streams;
    if (work.alone) streams.emplace();
    return invoke_test(test);
  });
  end.captured_output = context.close();
  end.elapsed = end.body->duration;
}

// The body of a test's thread, which begins with the signal mask the
// process was started with (its starter's blocks SIGPIPE). `work` belongs
// to the starting thread, which reads it only after joining this one; once
// told that the test has ended, it may do so and let `work` go at any
// moment.
void* run_on_this_thread(void* argument) {
  auto& work = *static_cast<ThreadWork*>(argument);
  if (work.release != nullptr) work.release->release();
  const std::function<void()> ended = std::move(work.ended);
  run_test(work);
  if (ended) ended();
  return nullptr;
}

// The context is made here, on the starting thread, which holds a
// reference of its own until it has joined the test's: the test's thread
// neither allocates it nor frees it (OwnTestContext).
class TestThread final : public RunningTest {
 public:
  TestThread(const TestDescriptor& test, bool capture, bool alone, std::string output_buffer,
             StackPool& stacks, const LauncherProcessors* release, std::function<void()> ended)
      : stacks_(stacks), context_(TestContext::make(test, capture)) {
    if (context_ != nullptr) context_->hold();
    work_.context = context_;
    work_.release = release;
    work_.ended = std::move(ended);
    work_.end.test = &test;
    work_.end.captured_output = std::move(output_buffer);
    work_.capture = capture;
    work_.alone = alone;
    work_.stack = &stack_;
  }

  ~TestThread() override {
    if (context_ != nullptr) context_->release();
  }
  TestThread(const TestThread&) = delete;
  TestThread& operator=(const TestThread&) = delete;

  // The system's error when it refused.
  Result<void> start() {
    auto started =
        stacks_.start_thread(thread_, &run_on_this_thread, &work_, stack_, &start_signal_mask());
    if (!started && context_ != nullptr) context_->release();  // the thread's reference
    return started;
  }

  TestEnd wait() override {
    pthread_join(thread_, nullptr);
    stacks_.give_back(stack_);
    return std::move(work_.end);
  }

 private:
  ThreadWork work_;
  StackPool& stacks_;
  TestContext* context_;  // null when none could be made
  StackPool::Stack stack_;
  pthread_t thread_{};
};

}  // namespace

InProcessExecutor::InProcessExecutor(bool capture, std::size_t worker_threads, std::size_t tests)
    : capture_(capture), alone_(worker_threads == 1),
      stacks_(0, std::max<std::size_t>(1, std::min(worker_threads, tests)), kAlternateStackBytes) {
  if (capture_) unbuffered_.emplace();
  spare_buffers_.reserve(worker_threads);
  share_allocator_arenas(std::min(worker_threads, tests));
}

Started InProcessExecutor::start(const TestDescriptor& test) { return start_telling_end(test, {}); }

Started InProcessExecutor::start_telling_end(const TestDescriptor& test,
                                             const std::function<void()>& ended) {
  // The refusal's text is made only when there is one: a start that
  // succeeds costs no lookup of an error's description.
  std::optional<Error> refused;
  try {
    auto running = std::make_unique<TestThread>(test, capture_, alone_, spare_buffer(), stacks_,
                                                pinned_launcher ? &processors_ : nullptr, ended);
    auto started = running->start();
    if (started) return running;
    refused = std::move(started).error();
  } catch (const std::bad_alloc&) {
  }
  if (!refused) refused = system_error(ENOMEM);
  return Error{"could not start the test's thread: " + refused->message};
}

void InProcessExecutor::prepare_launcher(std::size_t launcher) {
  pinned_launcher = processors_.pin(launcher);
}

void InProcessExecutor::reuse_output_buffer(std::string&& buffer) {
  // Large buffers go back to the system: one test's flood of output must
  // not hold memory for the rest of the run.
  constexpr std::size_t kLargestKept = std::size_t{1} << 20;
  if (buffer.capacity() == 0 || buffer.capacity() > kLargestKept) return;
  buffer.clear();
  std::lock_guard lock(spare_mutex_);
  if (spare_buffers_.size() < spare_buffers_.capacity()) {
    spare_buffers_.push_back(std::move(buffer));
    spare_count_.store(spare_buffers_.size(), std::memory_order_relaxed);
  }
}

std::string InProcessExecutor::spare_buffer() {
  // A buffer given back meanwhile may be missed: the test then starts with
  // a new one, as it would have without any to spare.
  if (spare_count_.load(std::memory_order_relaxed) == 0) return {};
  std::lock_guard lock(spare_mutex_);
  if (spare_buffers_.empty()) return {};
  std::string buffer = std::move(spare_buffers_.back());
  spare_buffers_.pop_back();
  spare_count_.store(spare_buffers_.size(), std::memory_order_relaxed);
  return buffer;
}

}  // namespace harness::internal
