// The long-running notices: which tests run now and since when, so that a
// test still running after a while is announced once through
// Reporter::test_running_long. Given only when tests run side by side; with
// one at a time, the test's own line tells that it runs.
//
// Used from the main thread only.
#pragma once

#include <chrono>
#include <list>
#include <optional>

#include "reporters/reporter.hpp"
#include "service/harness/descriptor.hpp"

namespace harness::internal {

class LongRunningWatch {
 public:
  using Clock = std::chrono::steady_clock;

  LongRunningWatch(bool enabled, std::chrono::nanoseconds after)
      : enabled_(enabled), after_(after) {}

  void started(const TestDescriptor& test, Clock::time_point at);
  void ended(const TestDescriptor& test);

  // When the next notice falls due; absent when none will.
  [[nodiscard]] std::optional<Clock::time_point> next_due() const;
  // Announces each test whose notice has fallen due.
  void announce_due(Reporter& reporter);

 private:
  struct Running {
    const TestDescriptor* test;
    Clock::time_point started;
    bool announced = false;
  };

  bool enabled_;
  std::chrono::nanoseconds after_;
  std::list<Running> running_;
};

}  // namespace harness::internal
