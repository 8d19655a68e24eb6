#include "harness/internal/in_process_executor.hpp"

#include <pthread.h>

#include <chrono>
#include <exception>
#include <string>
#include <thread>

#include "harness/internal/test_invocation.hpp"

namespace harness::internal {
namespace {

using Clock = std::chrono::steady_clock;

// Linux keeps thread names to 15 bytes; cut at a character boundary.
void name_this_thread(std::string_view name) {
  std::size_t length = std::min<std::size_t>(name.size(), 15);
  while (length > 0 && length < name.size() &&
         (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80) {
    --length;
  }
  const std::string short_name(name.substr(0, length));
  pthread_setname_np(pthread_self(), short_name.c_str());
}

// The body of a test's thread. `result` belongs to the starting thread,
// which reads it only after joining this one.
void run_on_this_thread(const TestDescriptor& test, bool capture, bool alone, TestResult& result) {
  name_this_thread(test.name);
  // Made before the test, so that recording it later cannot need memory.
  std::string out_of_memory = "out of memory";
  const auto start = Clock::now();
  try {
    InvocationResult outcome;
    {
      std::optional<StreamStateRestorer> streams;
      if (alone) streams.emplace();
      std::optional<ScopedCapture> guard;
      if (capture) guard.emplace(result.captured_output);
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
}

class TestThread final : public RunningTest {
 public:
  explicit TestThread(const TestDescriptor& test) { result_.test = &test; }

  // Throws what std::thread throws when the thread cannot be made.
  void start(bool capture, bool alone) {
    thread_ = std::thread(run_on_this_thread, std::cref(*result_.test), capture, alone,
                          std::ref(result_));
  }

  TestResult wait() override {
    thread_.join();
    return std::move(result_);
  }

 private:
  TestResult result_;
  std::thread thread_;
};

}  // namespace

InProcessExecutor::InProcessExecutor(bool capture, bool alone) : capture_(capture), alone_(alone) {
  if (capture_) router_.emplace();
}

std::variant<std::unique_ptr<RunningTest>, StartFailure> InProcessExecutor::start(
    const TestDescriptor& test) {
  try {
    auto running = std::make_unique<TestThread>(test);
    running->start(capture_, alone_);
    return running;
  } catch (const std::exception& error) {  // the system refused, or memory ran out
    return StartFailure{std::string("could not start the test's thread: ") + error.what()};
  }
}

}  // namespace harness::internal
