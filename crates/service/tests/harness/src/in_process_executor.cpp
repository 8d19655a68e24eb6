#include "harness/internal/in_process_executor.hpp"

#include <malloc.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>
#include <string>

#include "harness/internal/crash_report.hpp"
#include "harness/internal/test_invocation.hpp"
#include "harness/internal/thread_name.hpp"

namespace harness::internal {
namespace {

using Clock = std::chrono::steady_clock;

struct ThreadWork {
  TestResult result;
  bool capture = false;
  bool alone = false;
};

// The body of a test's thread. `work` belongs to the starting thread, which
// reads it only after joining this one.
void* run_on_this_thread(void* argument) {
  auto& work = *static_cast<ThreadWork*>(argument);
  TestResult& result = work.result;
  const TestDescriptor& test = *result.test;
  const CrashReportScope crash_report(test);
  name_this_thread(test.name);
  // Made before the test, so that recording it later cannot need memory.
  std::string out_of_memory = "out of memory";
  const auto start = Clock::now();
  try {
    InvocationResult outcome;
    {
      std::optional<StreamStateRestorer> streams;
      if (work.alone) streams.emplace();
      std::optional<ScopedCapture> guard;
      if (work.capture) guard.emplace(result.captured_output);
      outcome = invoke_test(test);
    }
    result.verdict = outcome.passed ? Verdict::passed : Verdict::failed;
    result.failure_message = std::move(outcome.failure_message);
  } catch (...) {
    // invoke_test catches whatever the test throws; what reaches here is an
    // allocation failing again while the failure was being reported.
    result.verdict = Verdict::failed;
    result.failure_message.swap(out_of_memory);
  }
  result.duration = Clock::now() - start;
  return nullptr;
}

// The stack of the tests a thread starts, made once and used again for each:
// a thread waits for the test it started before it starts another, so one
// stack each is enough. Mapping and unmapping a stack per thread is most of
// what a short test's thread costs otherwise. As deep as a default thread's
// stack, with a guard page below it.
class ReusableStack {
 public:
  ReusableStack() = default;
  ReusableStack(const ReusableStack&) = delete;
  ReusableStack& operator=(const ReusableStack&) = delete;
  ~ReusableStack() {
    if (base_ != nullptr) ::munmap(base_, guard_ + size_);
  }

  // Sets `attributes` to run on this stack; the error number when no stack
  // can be made.
  int apply(pthread_attr_t& attributes) {
    if (base_ == nullptr) {
      if (const int error = map(); error != 0) return error;
    }
    return pthread_attr_setstack(&attributes, static_cast<char*>(base_) + guard_, size_);
  }

 private:
  int map() {
    pthread_attr_t defaults;
    if (pthread_getattr_default_np(&defaults) != 0) return EAGAIN;
    std::size_t size = 0;
    std::size_t guard = 0;
    pthread_attr_getstacksize(&defaults, &size);
    pthread_attr_getguardsize(&defaults, &guard);
    pthread_attr_destroy(&defaults);
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    guard = std::max(guard, page);
    void* base = ::mmap(nullptr, guard + size, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (base == MAP_FAILED) return errno;
    if (::mprotect(base, guard, PROT_NONE) != 0) {
      const int error = errno;
      ::munmap(base, guard + size);
      return error;
    }
    base_ = base;
    size_ = size;
    guard_ = guard;
    return 0;
  }

  void* base_ = nullptr;
  std::size_t size_ = 0;
  std::size_t guard_ = 0;
};

thread_local ReusableStack stack_of_started_tests;

class TestThread final : public RunningTest {
 public:
  TestThread(const TestDescriptor& test, bool capture, bool alone, std::string output_buffer) {
    work_.result.test = &test;
    work_.result.captured_output = std::move(output_buffer);
    work_.capture = capture;
    work_.alone = alone;
  }

  // 0, or the error number of what the system refused.
  int start() {
    pthread_attr_t attributes;
    if (const int error = pthread_attr_init(&attributes); error != 0) return error;
    int error = stack_of_started_tests.apply(attributes);
    if (error == 0) error = pthread_create(&thread_, &attributes, &run_on_this_thread, &work_);
    pthread_attr_destroy(&attributes);
    return error;
  }

  TestResult wait() override {
    pthread_join(thread_, nullptr);
    return std::move(work_.result);
  }

 private:
  ThreadWork work_;
  pthread_t thread_{};
};

}  // namespace

InProcessExecutor::InProcessExecutor(bool capture, std::size_t worker_threads, std::size_t tests)
    : capture_(capture), alone_(worker_threads == 1) {
  if (capture_) router_.emplace();
  spare_buffers_.reserve(worker_threads);
#ifdef M_ARENA_MAX
  constexpr std::size_t kTestsPerArena = 4;
  const std::size_t at_once = std::max<std::size_t>(1, std::min(worker_threads, tests));
  mallopt(M_ARENA_MAX, static_cast<int>((at_once + kTestsPerArena - 1) / kTestsPerArena));
#endif
}

std::variant<std::unique_ptr<RunningTest>, StartFailure> InProcessExecutor::start(
    const TestDescriptor& test) {
  int error = ENOMEM;
  try {
    auto running = std::make_unique<TestThread>(test, capture_, alone_, spare_buffer());
    error = running->start();
    if (error == 0) return running;
  } catch (const std::bad_alloc&) {
  }
  return StartFailure{std::string("could not start the test's thread: ") + std::strerror(error)};
}

void InProcessExecutor::reuse_output_buffer(std::string&& buffer) {
  // Large buffers go back to the system: one test's flood of output must
  // not hold memory for the rest of the run.
  constexpr std::size_t kLargestKept = std::size_t{1} << 20;
  if (buffer.capacity() == 0 || buffer.capacity() > kLargestKept) return;
  buffer.clear();
  std::lock_guard lock(spare_mutex_);
  if (spare_buffers_.size() < spare_buffers_.capacity())
    spare_buffers_.push_back(std::move(buffer));
}

std::string InProcessExecutor::spare_buffer() {
  std::lock_guard lock(spare_mutex_);
  if (spare_buffers_.empty()) return {};
  std::string buffer = std::move(spare_buffers_.back());
  spare_buffers_.pop_back();
  return buffer;
}

}  // namespace harness::internal
