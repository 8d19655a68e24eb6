/*
 * Keeps the start time of each running test; next_due gives the earliest pending notice and
 * announce_due sends those that are due.
 */
#include "running/long_running.hpp"

namespace harness::internal {

void LongRunningWatch::started(const TestDescriptor& test, Clock::time_point at) {
  // When disabled the list stays empty, so next_due is absent and nothing is announced.
  if (enabled_) running_.push_back({&test, at});
}

void LongRunningWatch::ended(const TestDescriptor& test) {
  running_.remove_if([&](const Running& running) { return running.test == &test; });
}

std::optional<LongRunningWatch::Clock::time_point> LongRunningWatch::next_due() const {
  std::optional<Clock::time_point> earliest;
  for (const Running& running : running_) {
    if (running.announced) continue;
    const auto due = running.started + after_;
    if (!earliest || due < *earliest) earliest = due;
  }
  return earliest;
}

void LongRunningWatch::announce_due(Reporter& reporter) {
  const auto now = Clock::now();
  for (Running& running : running_) {
    // With after_ at 60 s, a test started at 10 s is due from 70 s on, that instant included; the
    // mark then drops it from next_due.
    if (!running.announced && running.started + after_ <= now) {
      running.announced = true;
      reporter.test_running_long({running.test, after_});
    }
  }
}

}  // namespace harness::internal
