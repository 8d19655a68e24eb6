// StartPatience: how long a run waits for the system to give a test the
// thread or process it refused, once no other test of the run is left whose
// end could free one.
//
// A thread just joined, or a process just reaped, still counts against the
// user's limits until the kernel has let it go, which under load takes far
// longer than a few milliseconds; the user's other processes come and go
// too. So a refused start is tried again after pauses that grow from
// `first_pause` to `longest_pause`, for `patience` (10 s by default) in all.
//
// The time is the run's, not each test's: it runs from the first refusal
// since a start last succeeded, so a system that gives nothing at all costs
// the run one wait, not one for every test. A start that succeeds gives the
// next refusal the whole time again.
//
// Threading: any thread; one lock, never held while pausing.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>

#include "model/runner_settings.hpp"

namespace harness::internal {

class StartPatience {
 public:
  using Clock = std::chrono::steady_clock;

  using Policy = StartPatiencePolicy;

  explicit StartPatience(Policy policy) : policy_(policy) {}

  // Called when a start was refused while no other test ran. Pauses and
  // returns true when the run's time for waiting is not spent (the start
  // is then to be tried again); false at once when it is.
  bool pause();

  // A start succeeded.
  void started();

  // What a test fails with when pause() said no: `reason`, the system's,
  // and how long it has refused: "REASON; none was given in 10.00s of
  // waiting".
  std::string gave_up(const std::string& reason);

 private:
  const Policy policy_;
  std::mutex mutex_;
  std::optional<Clock::time_point> refused_since_;  // none since the last start
  Clock::duration next_pause_{};
  std::atomic<bool> refusing_{false};  // refused_since_ is set: spares started() the lock
};

}  // namespace harness::internal
