#include "running/runner.hpp"

#include <list>

#include "outcome/verdict.hpp"
#include "platform/stack_pool.hpp"
#include "running/launcher.hpp"
#include "running/long_running.hpp"
#include "running/scheduler.hpp"
#include "running/start_up/direct_tests.hpp"
#include "running/tally.hpp"

namespace harness::internal {
namespace {

using Clock = std::chrono::steady_clock;

// One run: the main thread dispatches tests to launchers (or runs them
// itself when it has none), reports the scheduler's events as they come,
// announces tests that run long, and closes with the summary.
class Run {
 public:
  Run(const Selection& selection, const RunnerSettings& settings, TestExecutor& executor,
      Reporter& reporter, const std::function<bool()>& stop_requested)
      : selection_(selection), settings_(settings), executor_(executor), reporter_(reporter),
        stop_requested_(stop_requested),
        verdicts_({settings.capture, settings.enforced_time_limits, settings.reported_time_limits}),
        patience_(settings.start_patience),
        scheduler_(selection, settings.worker_threads, settings.fail_fast),
        direct_(settings.worker_threads > 1 && selection.tests.size() <= settings.worker_threads &&
                executor.tells_end()),
        launcher_stacks_(Launcher::kStackBytes,
                         settings.worker_threads > 1 && !direct_
                             ? std::min(settings.worker_threads, selection.tests.size())
                             : 0),
        long_running_(settings.worker_threads > 1, settings.long_running_after),
        tally_(selection.filtered_out, settings.keep_passed_output, executor) {}

  // Should the main thread leave by exception (memory running out while it
  // reports), the launchers finish the tests they run and are joined.
  ~Run() {
    scheduler_.stop();
    launchers_.clear();
    direct_tests_.reset();
  }
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  RunSummary execute() {
    const auto start = Clock::now();
    reporter_.run_started(
        {selection_.tests.size(), settings_.worker_threads, selection_.shuffle_seed});
    if (stop_requested_()) scheduler_.stop();
    if (direct_) {
      direct_tests_.emplace(scheduler_, executor_, verdicts_, patience_);
    } else if (settings_.worker_threads > 1) {
      start_launchers();
    }
    dispatch();
    direct_tests_.reset();
    launchers_.clear();
    return close(Clock::now() - start);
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

  // Until every test is reported: runs tests here while no launcher does,
  // and otherwise takes the scheduler's events, all that wait at once, or
  // announces long-running tests when one falls due first.
  void dispatch() {
    for (;;) {
      if (direct_tests_) {
        direct_tests_->start_claimable();
      } else if (launchers_.empty() && run_next_inline()) {
        continue;
      }
      if (scheduler_.drained()) return;
      if (const auto events = scheduler_.next_events(long_running_.next_due()); !events.empty()) {
        for (Scheduler::Event& event : events) handle(std::move(event));
      } else {
        long_running_.announce_due(reporter_);
        check_stop();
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
    auto outcome = run_to_end(*selected.test, executor_, scheduler_, &patience_);
    if (!outcome) {
      scheduler_.finish(selected,
                        Verdicts::not_started(*selected.test, std::move(outcome).error().message));
      return;
    }
    scheduler_.finish(selected, verdicts_.decide(std::move(outcome).value()));
  }

  void report_waiting_events() {
    while (auto event = scheduler_.poll_event()) handle(std::move(*event));
  }

  void handle(Scheduler::Event event) {
    const TestDescriptor& test = *event.test->test;
    switch (event.kind) {
      case Scheduler::Event::Kind::started:
        reporter_.test_started(test);
        if (!event.test->report_ignored) long_running_.started(test, event.time);
        break;
      case Scheduler::Event::Kind::finished:
        long_running_.ended(test);
        tally_.record(std::move(*event.result), reporter_);
        check_stop();
        break;
      case Scheduler::Event::Kind::ended: direct_tests_->ended(*event.test); break;
      case Scheduler::Event::Kind::not_started:
        // Its launcher has ended; once its thread is gone, the test starts
        // from here.
        launchers_.remove_if([&](const Launcher& l) { return l.id() == event.launcher; });
        run_inline(*event.test);
        break;
    }
  }

  void check_stop() {
    if (stop_requested_()) scheduler_.stop();
  }

  // The summary, reported unless the run was stopped.
  RunSummary close(std::chrono::nanoseconds elapsed) {
    RunSummary& summary = tally_.summary();
    summary.elapsed = elapsed;
    if (!stop_requested_()) reporter_.run_finished(summary);
    return std::move(summary);
  }

  const Selection& selection_;
  const RunnerSettings& settings_;
  TestExecutor& executor_;
  Reporter& reporter_;
  const std::function<bool()>& stop_requested_;
  Verdicts verdicts_;
  StartPatience patience_;
  Scheduler scheduler_;
  // No more tests than may run at once: the main thread starts them all.
  bool direct_;
  std::optional<DirectTests> direct_tests_;  // waited for before the scheduler goes
  StackPool launcher_stacks_;
  std::list<Launcher> launchers_;  // joined before the scheduler and their stacks go
  LongRunningWatch long_running_;
  Tally tally_;
};

}  // namespace

RunSummary run_tests(const Selection& selection, const RunnerSettings& settings,
                     TestExecutor& executor, Reporter& reporter,
                     const std::function<bool()>& stop_requested) {
  return Run(selection, settings, executor, reporter, stop_requested).execute();
}

}  // namespace harness::internal
