#include "running/runner.hpp"

#include <pthread.h>

#include <list>
#include <string>
#include <thread>
#include <variant>

#include "running/sanitized_build.hpp"
#include "running/scheduler.hpp"
#include "running/stack_pool.hpp"
#include "running/verdict.hpp"

namespace harness::internal {
namespace {

using Clock = std::chrono::steady_clock;

// Starts `test` and waits for it, trying again whenever another test has
// ended after a start failed. The failure when no other test was left that
// could free anything, and a few short waits did not help either: a thread
// that was just joined can still count against the process limit for a
// moment, until the system has let go of it.
std::variant<TestEnd, StartFailure> run_to_end(const TestDescriptor& test, TestExecutor& executor,
                                               Scheduler& scheduler) {
  constexpr int kPatientRetries = 5;
  auto pause = std::chrono::milliseconds(1);
  for (int retries_alone = 0;;) {
    const std::size_t ticket = scheduler.ticket();
    auto started = executor.start(test);
    if (auto* running = std::get_if<std::unique_ptr<RunningTest>>(&started)) {
      scheduler.started();
      TestEnd end = (*running)->wait();
      running->reset();
      scheduler.ended();
      return end;
    }
    if (scheduler.wait_for_room(ticket)) continue;
    if (retries_alone++ == kPatientRetries) return std::move(std::get<StartFailure>(started));
    std::this_thread::sleep_for(pause);
    pause *= 2;
  }
}

// A thread that claims tests one at a time, has them run and hands back
// their results. It needs little stack of its own, but the sanitizers keep
// their bookkeeping on every thread's stack and want more.
class Launcher {
 public:
  static constexpr std::size_t kStackBytes = std::size_t{kSanitizedBuild ? 2048 : 256} * 1024;

  Launcher(std::size_t id, Scheduler& scheduler, TestExecutor& executor, Verdicts& verdicts,
           StackPool& stacks)
      : id_(id), scheduler_(scheduler), executor_(executor), verdicts_(verdicts), stacks_(stacks) {}
  Launcher(const Launcher&) = delete;
  Launcher& operator=(const Launcher&) = delete;
  ~Launcher() {
    if (!started_) return;
    pthread_join(thread_, nullptr);
    stacks_.give_back(stack_);
  }

  // False when the system gives no thread for it.
  bool start() {
    started_ = stacks_.start_thread(thread_, &Launcher::body, this, stack_) == 0;
    return started_;
  }

  [[nodiscard]] std::size_t id() const { return id_; }

 private:
  static void* body(void* self) {
    static_cast<Launcher*>(self)->serve();
    return nullptr;
  }

  void serve() {
    while (const SelectedTest* selected = scheduler_.claim(true)) {
      std::optional<TestResult> result;
      try {
        auto outcome = run_to_end(*selected->test, executor_, scheduler_);
        if (auto* ended = std::get_if<TestEnd>(&outcome))
          result = verdicts_.decide(std::move(*ended));
      } catch (...) {
        // Memory ran out before the test started: as when no thread could
        // be had.
      }
      if (!result) {
        // This thread may be what the test lacks: end it, and let the main
        // thread try once it is gone.
        scheduler_.give_back(*selected, id_);
        return;
      }
      scheduler_.finish(*selected, std::move(*result));
    }
  }

  std::size_t id_;
  Scheduler& scheduler_;
  TestExecutor& executor_;
  Verdicts& verdicts_;
  StackPool& stacks_;
  StackPool::Stack stack_;
  pthread_t thread_{};
  bool started_ = false;
};

struct RunningEntry {
  const TestDescriptor* test;
  Clock::time_point started;
  bool announced = false;
};

class Run {
 public:
  Run(const Selection& selection, const RunnerSettings& settings, TestExecutor& executor,
      Reporter& reporter, const std::function<bool()>& stop_requested)
      : selection_(selection), settings_(settings), executor_(executor), reporter_(reporter),
        stop_requested_(stop_requested),
        verdicts_({settings.capture, settings.enforced_time_limits}),
        scheduler_(selection, settings.worker_threads, settings.fail_fast),
        launcher_stacks_(Launcher::kStackBytes,
                         settings.worker_threads > 1
                             ? std::min(settings.worker_threads, selection.tests.size())
                             : 0) {}

  // Should the main thread leave by exception (memory running out while it
  // reports), the launchers finish the tests they run and are joined.
  ~Run() {
    scheduler_.stop();
    launchers_.clear();
  }
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  RunSummary execute() {
    const auto start = Clock::now();
    summary_.filtered_out = selection_.filtered_out;
    reporter_.run_started(
        {selection_.tests.size(), settings_.worker_threads, selection_.shuffle_seed});
    if (stop_requested_()) scheduler_.stop();
    if (settings_.worker_threads > 1) start_launchers();
    for (;;) {
      if (launchers_.empty() && run_next_inline()) continue;
      if (scheduler_.drained()) break;
      if (auto event = scheduler_.next_event(next_announcement())) {
        handle(std::move(*event));
      } else {
        announce_long_running();
      }
    }
    launchers_.clear();
    summary_.elapsed = Clock::now() - start;
    if (!stop_requested_()) reporter_.run_finished(summary_);
    return std::move(summary_);
  }

 private:
  // As many launchers as tests may run at once, or as the system gives;
  // without any, the main thread runs the tests itself.
  void start_launchers() {
    const std::size_t wanted = std::min(settings_.worker_threads, selection_.tests.size());
    for (std::size_t id = 0; id < wanted; ++id) {
      launchers_.emplace_back(id, scheduler_, executor_, verdicts_, launcher_stacks_);
      if (!launchers_.back().start()) {
        launchers_.pop_back();
        break;
      }
    }
  }

  // With no launcher, claims the next test and runs it from here; false
  // when none can be claimed now.
  bool run_next_inline() {
    const SelectedTest* selected = scheduler_.claim(false);
    if (selected == nullptr) return false;
    report_waiting_events();  // its start, before it runs
    run_inline(*selected);
    report_waiting_events();
    return true;
  }

  void run_inline(const SelectedTest& selected) {
    auto outcome = run_to_end(*selected.test, executor_, scheduler_);
    if (auto* failure = std::get_if<StartFailure>(&outcome)) {
      scheduler_.finish(selected,
                        Verdicts::not_started(*selected.test, std::move(failure->reason)));
      return;
    }
    scheduler_.finish(selected, verdicts_.decide(std::move(std::get<TestEnd>(outcome))));
  }

  void report_waiting_events() {
    while (auto event = scheduler_.poll_event()) handle(std::move(*event));
  }

  void handle(Scheduler::Event event) {
    const TestDescriptor& test = *event.test->test;
    switch (event.kind) {
      case Scheduler::Event::Kind::started:
        reporter_.test_started(test);
        if (!event.test->report_ignored) running_.push_back({&test, event.time});
        break;
      case Scheduler::Event::Kind::finished:
        running_.remove_if([&](const RunningEntry& entry) { return entry.test == &test; });
        record(std::move(*event.result));
        break;
      case Scheduler::Event::Kind::not_started:
        // Its launcher has ended; once its thread is gone, the test starts
        // from here.
        launchers_.remove_if([&](const Launcher& l) { return l.id() == event.launcher; });
        run_inline(*event.test);
        break;
    }
  }

  // Long-running notices are given only when tests run side by side.
  [[nodiscard]] std::optional<Clock::time_point> next_announcement() const {
    if (settings_.worker_threads <= 1) return std::nullopt;
    std::optional<Clock::time_point> earliest;
    for (const RunningEntry& running : running_) {
      if (running.announced) continue;
      const auto due = running.started + settings_.long_running_after;
      if (!earliest || due < *earliest) earliest = due;
    }
    return earliest;
  }

  void announce_long_running() {
    const auto now = Clock::now();
    for (RunningEntry& running : running_) {
      if (!running.announced && running.started + settings_.long_running_after <= now) {
        running.announced = true;
        reporter_.test_running_long({running.test, settings_.long_running_after});
      }
    }
    if (stop_requested_()) scheduler_.stop();
  }

  void record(TestResult result) {
    switch (result.verdict) {
      case Verdict::passed: ++summary_.passed; break;
      case Verdict::failed: ++summary_.failed; break;
      case Verdict::ignored: ++summary_.ignored; break;
    }
    reporter_.test_finished(result);
    if (result.verdict == Verdict::failed) {
      summary_.failures.push_back(std::move(result));
    } else if (result.verdict == Verdict::passed) {
      if (!settings_.keep_passed_output) {
        executor_.reuse_output_buffer(std::move(result.captured_output));
        result.captured_output = std::string();
      }
      summary_.successes.push_back(std::move(result));
    }
    if (stop_requested_()) scheduler_.stop();
  }

  const Selection& selection_;
  const RunnerSettings& settings_;
  TestExecutor& executor_;
  Reporter& reporter_;
  const std::function<bool()>& stop_requested_;
  Verdicts verdicts_;
  Scheduler scheduler_;
  StackPool launcher_stacks_;
  std::list<Launcher> launchers_;  // joined before the scheduler and their stacks go
  std::list<RunningEntry> running_;
  RunSummary summary_;
};

}  // namespace

RunSummary run_tests(const Selection& selection, const RunnerSettings& settings,
                     TestExecutor& executor, Reporter& reporter,
                     const std::function<bool()>& stop_requested) {
  return Run(selection, settings, executor, reporter, stop_requested).execute();
}

}  // namespace harness::internal
