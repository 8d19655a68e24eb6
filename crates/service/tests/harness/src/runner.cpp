#include "harness/internal/runner.hpp"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <iostream>
#include <list>
#include <mutex>
#include <string>
#include <vector>

#include "harness/internal/in_process_executor.hpp"
#include "harness/internal/text_forms.hpp"

namespace harness::internal {
namespace {

using Clock = std::chrono::steady_clock;

// What a launcher hands back to the main thread: a finished test's result,
// or, without one, a test it could not start while no other test ran, after
// which the launcher has ended (its own thread may be what was missing).
struct Handback {
  const TestDescriptor* test = nullptr;
  std::optional<TestResult> result;
  std::size_t launcher = 0;
};

// Handbacks travel from launchers to the main thread through this queue. Its
// room is reserved up front, so a launcher can always hand over a result,
// even when memory has run out.
class HandbackQueue {
 public:
  explicit HandbackQueue(std::size_t capacity) { handbacks_.reserve(capacity); }

  void push(Handback handback) {
    {
      std::lock_guard lock(mutex_);
      handbacks_.push_back(std::move(handback));
    }
    ready_.notify_one();
  }

  // The next handback, or absent when `deadline` passes first.
  std::optional<Handback> pop_until(std::optional<Clock::time_point> deadline) {
    std::unique_lock lock(mutex_);
    const auto has_handback = [this] { return next_ < handbacks_.size(); };
    if (deadline) {
      if (!ready_.wait_until(lock, *deadline, has_handback)) return std::nullopt;
    } else {
      ready_.wait(lock, has_handback);
    }
    return std::move(handbacks_[next_++]);
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::vector<Handback> handbacks_;
  std::size_t next_ = 0;
};

// The tests the main thread has dispatched and no launcher has taken yet.
class WorkQueue {
 public:
  void push(const TestDescriptor& test) {
    {
      std::lock_guard lock(mutex_);
      tests_.push_back(&test);
    }
    ready_.notify_one();
  }

  // The next test; nullptr once the queue is closed and empty.
  const TestDescriptor* pop() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return closed_ || !tests_.empty(); });
    if (tests_.empty()) return nullptr;
    const TestDescriptor* test = tests_.front();
    tests_.pop_front();
    return test;
  }

  void close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    ready_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<const TestDescriptor*> tests_;
  bool closed_ = false;
};

// How many tests hold what the executor gave them (their threads), and how
// many may run at once: once a test could not start while others ran, no
// more run at once than were running then.
class Concurrency {
 public:
  explicit Concurrency(std::size_t width) : limit_(width) {}

  // Taken before a start is tried: tells whether a test ended since.
  std::size_t ticket() {
    std::lock_guard lock(mutex_);
    return ended_;
  }

  void started() {
    std::lock_guard lock(mutex_);
    ++running_;
  }

  void ended() {
    {
      std::lock_guard lock(mutex_);
      --running_;
      ++ended_;
    }
    changed_.notify_all();
  }

  // After a start failed: false when no test runs, so that waiting cannot
  // help. Otherwise lowers the limit to the tests running, waits until one
  // of them has ended (unless one ended since `ticket`), and returns true.
  bool wait_for_room(std::size_t ticket) {
    std::unique_lock lock(mutex_);
    if (ended_ == ticket) {
      if (running_ == 0) return false;
      limit_.store(std::min(limit_.load(), running_));
      changed_.wait(lock, [&] { return ended_ != ticket; });
    }
    return true;
  }

  [[nodiscard]] std::size_t limit() const { return limit_.load(); }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t running_ = 0;
  std::size_t ended_ = 0;
  std::atomic<std::size_t> limit_;
};

// Starts `test` and waits for it, trying again whenever another test has
// ended after a start failed. The failure when no other test was left that
// could free anything.
std::variant<TestResult, StartFailure> run_to_end(const TestDescriptor& test,
                                                  TestExecutor& executor,
                                                  Concurrency& concurrency) {
  for (;;) {
    const std::size_t ticket = concurrency.ticket();
    auto started = executor.start(test);
    if (auto* running = std::get_if<std::unique_ptr<RunningTest>>(&started)) {
      concurrency.started();
      TestResult result = (*running)->wait();
      running->reset();
      concurrency.ended();
      return result;
    }
    if (!concurrency.wait_for_room(ticket)) return std::move(std::get<StartFailure>(started));
  }
}

TestResult not_started(const TestDescriptor& test, std::string reason) {
  TestResult result;
  result.test = &test;
  result.verdict = Verdict::failed;
  result.failure_message = std::move(reason);
  result.captured_output = result.failure_message + '\n';
  return result;
}

// A thread that takes dispatched tests one at a time, has them run and hands
// back their results. It needs little stack of its own.
class Launcher {
 public:
  static constexpr std::size_t kStackBytes = std::size_t{512} * 1024;

  Launcher(std::size_t id, WorkQueue& work, HandbackQueue& handbacks, TestExecutor& executor,
           Concurrency& concurrency)
      : id_(id), work_(work), handbacks_(handbacks), executor_(executor),
        concurrency_(concurrency) {}
  Launcher(const Launcher&) = delete;
  Launcher& operator=(const Launcher&) = delete;
  ~Launcher() {
    if (started_) pthread_join(thread_, nullptr);
  }

  // False when the system gives no thread for it.
  bool start() {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return false;
    pthread_attr_setstacksize(&attributes, kStackBytes);
    started_ = pthread_create(&thread_, &attributes, &Launcher::body, this) == 0;
    pthread_attr_destroy(&attributes);
    return started_;
  }

  [[nodiscard]] std::size_t id() const { return id_; }

 private:
  static void* body(void* self) {
    static_cast<Launcher*>(self)->serve();
    return nullptr;
  }

  void serve() {
    while (const TestDescriptor* test = work_.pop()) {
      auto outcome = run_to_end(*test, executor_, concurrency_);
      if (std::holds_alternative<StartFailure>(outcome)) {
        handbacks_.push({test, std::nullopt, id_});
        return;
      }
      handbacks_.push({test, std::move(std::get<TestResult>(outcome)), id_});
    }
  }

  std::size_t id_;
  WorkQueue& work_;
  HandbackQueue& handbacks_;
  TestExecutor& executor_;
  Concurrency& concurrency_;
  pthread_t thread_{};
  bool started_ = false;
};

struct DispatchedTest {
  const TestDescriptor* test;
  Clock::time_point started;
  bool announced = false;
};

class Run {
 public:
  Run(const Selection& selection, const RunnerSettings& settings, TestExecutor& executor,
      Reporter& reporter, const std::function<bool()>& stop_requested)
      : selection_(selection), settings_(settings), executor_(executor), reporter_(reporter),
        stop_requested_(stop_requested), concurrency_(settings.worker_threads),
        handbacks_(selection.tests.size() + settings.worker_threads),
        inline_only_(settings.worker_threads == 1) {}

  // Should the main thread leave by exception (memory running out while it
  // reports), the launchers finish the tests they run and are joined.
  ~Run() {
    work_.close();
    launchers_.clear();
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
      while (!stopping_ && next < selection_.tests.size() && dispatched_.size() < capacity()) {
        dispatch(selection_.tests[next++]);
      }
      if (dispatched_.empty()) break;
      wait_for_handback();
    }
    work_.close();
    launchers_.clear();
    summary_.elapsed = Clock::now() - start;
    if (!stop_requested_()) reporter_.run_finished(summary_);
    return std::move(summary_);
  }

 private:
  void dispatch(const SelectedTest& selected) {
    const TestDescriptor& test = *selected.test;
    reporter_.test_started(test);
    if (selected.report_ignored) {
      TestResult result;
      result.test = &test;
      result.verdict = Verdict::ignored;
      record(std::move(result));
      return;
    }
    dispatched_.push_back({&test, Clock::now()});
    if (!inline_only_ && launchers_may_grow_ && dispatched_.size() > launchers_.size()) {
      add_launcher();
    }
    if (inline_only_) {
      run_inline(test);
    } else {
      work_.push(test);
    }
  }

  // One more launcher. When the system gives none, the launchers there are
  // serve from now on; without any, the main thread runs the tests itself.
  void add_launcher() {
    launchers_.emplace_back(next_launcher_id_++, work_, handbacks_, executor_, concurrency_);
    if (launchers_.back().start()) return;
    launchers_.pop_back();
    stop_growing();
  }

  void stop_growing() {
    launchers_may_grow_ = false;
    inline_only_ = launchers_.empty();
  }

  // How many tests may be dispatched and unfinished at once.
  [[nodiscard]] std::size_t capacity() const {
    if (inline_only_) return 1;
    const std::size_t limit = concurrency_.limit();
    return launchers_may_grow_ ? limit : std::min(limit, launchers_.size());
  }

  void run_inline(const TestDescriptor& test) {
    auto outcome = run_to_end(test, executor_, concurrency_);
    if (auto* failure = std::get_if<StartFailure>(&outcome)) {
      finish(not_started(test, std::move(failure->reason)));
    } else {
      finish(std::move(std::get<TestResult>(outcome)));
    }
  }

  void wait_for_handback() {
    std::optional<Handback> handback = handbacks_.pop_until(next_announcement());
    if (!handback) {
      announce_long_running();
      return;
    }
    if (!handback->result) {
      // The launcher has ended; its thread may be what the test lacked, so
      // the test starts again from here once that thread is gone, and the
      // remaining launchers take what comes next.
      launchers_.remove_if(
          [&](const Launcher& launcher) { return launcher.id() == handback->launcher; });
      stop_growing();
      run_inline(*handback->test);
      return;
    }
    finish(std::move(*handback->result));
  }

  void finish(TestResult result) {
    dispatched_.remove_if([&](const DispatchedTest& d) { return d.test == result.test; });
    record(std::move(result));
  }

  // Long-running notices are given only when tests run side by side.
  [[nodiscard]] std::optional<Clock::time_point> next_announcement() const {
    if (settings_.worker_threads <= 1) return std::nullopt;
    std::optional<Clock::time_point> earliest;
    for (const DispatchedTest& running : dispatched_) {
      if (running.announced) continue;
      const auto due = running.started + settings_.long_running_after;
      if (!earliest || due < *earliest) earliest = due;
    }
    return earliest;
  }

  void announce_long_running() {
    const auto now = Clock::now();
    for (DispatchedTest& running : dispatched_) {
      if (!running.announced && running.started + settings_.long_running_after <= now) {
        running.announced = true;
        reporter_.test_running_long({running.test, settings_.long_running_after});
      }
    }
    stopping_ = stopping_ || stop_requested_();
  }

  void record(TestResult result) {
    if (settings_.enforced_time_limits) {
      enforce_time_limit(result, *settings_.enforced_time_limits, settings_.capture);
    }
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
  const RunnerSettings& settings_;
  TestExecutor& executor_;
  Reporter& reporter_;
  const std::function<bool()>& stop_requested_;
  Concurrency concurrency_;
  WorkQueue work_;
  HandbackQueue handbacks_;
  // Destroyed (joined) before the queues they use.
  std::list<Launcher> launchers_;
  std::size_t next_launcher_id_ = 0;
  bool launchers_may_grow_ = true;
  bool inline_only_;
  std::list<DispatchedTest> dispatched_;
  RunSummary summary_;
  bool stopping_ = false;
};

}  // namespace

void enforce_time_limit(TestResult& result, const TimeLimits& limits, bool capture) {
  const TestKind kind = result.test->kind;
  if (result.verdict != Verdict::passed ||
      limits.classify(kind, result.duration) != TimeClass::critical) {
    return;
  }
  result.verdict = Verdict::failed;
  result.failure_message =
      "the test took " + seconds_text(result.duration) + "s, over the critical time limit of " +
      seconds_text(limits.of(kind).critical) + "s for " + std::string(kind_name(kind)) + " tests";
  const std::string note = "note: " + result.failure_message + '\n';
  if (capture) {
    result.captured_output += note;
  } else {
    std::cerr << note << std::flush;
  }
}

RunSummary run_tests(const Selection& selection, const RunnerSettings& settings,
                     TestExecutor& executor, Reporter& reporter,
                     const std::function<bool()>& stop_requested) {
  return Run(selection, settings, executor, reporter, stop_requested).execute();
}

RunSummary run_tests(const Selection& selection, const RunnerSettings& settings, Reporter& reporter,
                     const std::function<bool()>& stop_requested) {
  InProcessExecutor executor(settings.capture, settings.worker_threads == 1);
  return run_tests(selection, settings, executor, reporter, stop_requested);
}

}  // namespace harness::internal
