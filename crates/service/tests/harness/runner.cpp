#include "harness/runner.hpp"

#include <pthread.h>

#include <condition_variable>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <exception>
#include <thread>
#include <vector>

#include "harness/capture.hpp"
#include "harness/test_invocation.hpp"

namespace harness {
namespace {

using Clock = std::chrono::steady_clock;

// Results travel from test threads to the main thread through this queue.
// Its room is reserved up front, so a test thread can always hand over its
// result, even when memory has run out.
class ResultQueue {
 public:
  explicit ResultQueue(std::size_t capacity) { results_.reserve(capacity); }

  void push(TestResult result) {
    {
      std::lock_guard lock(mutex_);
      results_.push_back(std::move(result));
    }
    ready_.notify_one();
  }

  // The next result, or absent when `deadline` passes first.
  std::optional<TestResult> pop_until(std::optional<Clock::time_point> deadline) {
    std::unique_lock lock(mutex_);
    const auto has_result = [this] { return next_ < results_.size(); };
    if (deadline) {
      if (!ready_.wait_until(lock, *deadline, has_result)) return std::nullopt;
    } else {
      ready_.wait(lock, has_result);
    }
    return std::move(results_[next_++]);
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::vector<TestResult> results_;
  std::size_t next_ = 0;
};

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

// `alone`: no other test runs meanwhile, so the streams' state can be put
// back after the test for the next one.
void run_on_this_thread(const TestDescriptor& test, bool capture, bool alone, ResultQueue& queue) {
  name_this_thread(test.name);
  TestResult result;
  result.test = &test;
  // Made before the test, so that recording it later cannot need memory.
  std::string out_of_memory = "out of memory";
  const auto start = Clock::now();
  try {
    Invocation outcome;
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
  queue.push(std::move(result));
}

struct RunningTest {
  const TestDescriptor* test;
  std::thread thread;
  Clock::time_point started;
  bool announced = false;
};

class Run {
 public:
  Run(const Selection& selection, const RunSettings& settings, Reporter& reporter,
      const std::function<bool()>& stop_requested)
      : selection_(selection), settings_(settings), reporter_(reporter),
        stop_requested_(stop_requested), queue_(selection.tests.size()) {}

  // Should the main thread leave by exception (memory running out while it
  // reports), the tests still running are waited for: destroying a joinable
  // thread would end the process.
  ~Run() {
    for (RunningTest& running : running_) {
      if (running.thread.joinable()) running.thread.join();
    }
  }
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  RunSummary execute() {
    const auto start = Clock::now();
    summary_.filtered_out = selection_.filtered_out;
    reporter_.run_started(
        {selection_.tests.size(), settings_.worker_threads, selection_.shuffle_seed});
    stopping_ = stop_requested_();
    std::size_t next = 0;
    while (true) {
      while (!stopping_ && next < selection_.tests.size() &&
             running_.size() < settings_.worker_threads) {
        start_test(selection_.tests[next++]);
      }
      if (running_.empty()) break;
      wait_for_result();
    }
    summary_.elapsed = Clock::now() - start;
    if (!stop_requested_()) reporter_.run_finished(summary_);
    return std::move(summary_);
  }

 private:
  void start_test(const SelectedTest& selected) {
    const TestDescriptor& test = *selected.test;
    reporter_.test_started(test);
    if (selected.report_ignored) {
      TestResult result;
      result.test = &test;
      result.verdict = Verdict::ignored;
      record(std::move(result));
      return;
    }
    // The entry exists before its thread does, so a started thread always
    // has an entry to be joined through.
    running_.push_back({&test, std::thread(), Clock::now()});
    try {
      running_.back().thread =
          std::thread(run_on_this_thread, std::cref(test), settings_.capture,
                      settings_.worker_threads == 1, std::ref(queue_));
    } catch (const std::exception& error) {  // the system refused, or memory ran out
      running_.pop_back();
      TestResult result;
      result.test = &test;
      result.verdict = Verdict::failed;
      result.failure_message = std::string("could not start the test's thread: ") + error.what();
      result.captured_output = result.failure_message + '\n';
      record(std::move(result));
    }
  }

  void wait_for_result() {
    std::optional<TestResult> result = queue_.pop_until(next_announcement());
    if (!result) {
      announce_long_running();
      return;
    }
    for (auto it = running_.begin(); it != running_.end(); ++it) {
      if (it->test == result->test) {
        it->thread.join();
        running_.erase(it);
        break;
      }
    }
    record(std::move(*result));
  }

  // Long-running notices are given only when tests run side by side.
  std::optional<Clock::time_point> next_announcement() const {
    if (settings_.worker_threads <= 1) return std::nullopt;
    std::optional<Clock::time_point> earliest;
    for (const RunningTest& running : running_) {
      if (running.announced) continue;
      const auto due = running.started + settings_.long_running_after;
      if (!earliest || due < *earliest) earliest = due;
    }
    return earliest;
  }

  void announce_long_running() {
    const auto now = Clock::now();
    for (RunningTest& running : running_) {
      if (!running.announced && running.started + settings_.long_running_after <= now) {
        running.announced = true;
        reporter_.test_running_long(*running.test);
      }
    }
    stopping_ = stopping_ || stop_requested_();
  }

  void record(TestResult result) {
    if (settings_.review) settings_.review(result);
    switch (result.verdict) {
      case Verdict::passed: ++summary_.passed; break;
      case Verdict::failed: ++summary_.failed; break;
      case Verdict::ignored: ++summary_.ignored; break;
    }
    reporter_.test_finished(result);
    const bool failed = result.verdict == Verdict::failed;
    if (failed) {
      summary_.failures.push_back(std::move(result));
    } else if (result.verdict == Verdict::passed) {
      summary_.successes.push_back(std::move(result));
    }
    stopping_ = stopping_ || (failed && settings_.fail_fast) || stop_requested_();
  }

  const Selection& selection_;
  const RunSettings& settings_;
  Reporter& reporter_;
  const std::function<bool()>& stop_requested_;
  ResultQueue queue_;
  std::list<RunningTest> running_;
  RunSummary summary_;
  bool stopping_ = false;
};

}  // namespace

RunSummary run_tests(const Selection& selection, const RunSettings& settings, Reporter& reporter,
                     const std::function<bool()>& stop_requested) {
  std::optional<CaptureRouter> router;
  if (settings.capture) router.emplace();
  return Run(selection, settings, reporter, stop_requested).execute();
}

}  // namespace harness
