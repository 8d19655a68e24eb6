#include "running/launcher.hpp"

#include <optional>

namespace harness::internal {

Result<TestEnd> run_to_end(const TestDescriptor& test, TestExecutor& executor, Scheduler& scheduler,
                           StartPatience* patience) {
  for (;;) {
    const std::size_t ticket = scheduler.ticket();
    auto started = executor.start(test);
    if (started) {
      if (patience != nullptr) patience->started();
      scheduler.started();
      TestEnd end = (*started)->wait();
      started->reset();
      scheduler.ended();
      return end;
    }
    if (scheduler.wait_for_room(ticket)) continue;
    if (patience == nullptr) return std::move(started).error();
    if (patience->pause()) continue;
    return Error{patience->gave_up(started.error().message)};
  }
}

Launcher::~Launcher() {
  if (!started_) return;
  pthread_join(thread_, nullptr);
  stacks_.give_back(stack_);
}

bool Launcher::start() {
  started_ = stacks_.start_thread(thread_, &Launcher::body, this, stack_).ok();
  return started_;
}

void* Launcher::body(void* self) {
  static_cast<Launcher*>(self)->serve();
  return nullptr;
}

void Launcher::serve() {
  executor_.prepare_launcher(id_);
  const SelectedTest* selected = scheduler_.claim(true);
  while (selected != nullptr) {
    std::optional<TestResult> result;
    try {
      // Refused while no test runs, this thread may be what the test
      // lacks: no waiting here, the main thread waits once it is gone.
      auto outcome = run_to_end(*selected->test, executor_, scheduler_, nullptr);
      if (outcome) result = verdicts_.decide(std::move(outcome).value());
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
    selected = scheduler_.finish_and_claim(*selected, std::move(*result));
  }
}

}  // namespace harness::internal
