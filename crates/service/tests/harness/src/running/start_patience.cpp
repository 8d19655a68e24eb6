/*
 * Spaces out retries of a refused start with doubling sleeps, until a time budget shared by all
 * callers runs out; a successful start resets it.
 */
#include "running/start_patience.hpp"

#include <algorithm>
#include <thread>

#include "text/numbers.hpp"

namespace harness::internal {

bool StartPatience::pause() {
  Clock::duration pause{};
  {
    const std::lock_guard lock(mutex_);
    const auto now = Clock::now();
    if (!refused_since_) {
      refused_since_ = now;
      next_pause_ = policy_.first_pause;
      refusing_.store(true, std::memory_order_relaxed);
    }
    const auto left = *refused_since_ + policy_.patience - now;
    if (left <= Clock::duration::zero()) return false;
    // Cut to the time left, so one last start is tried right at the deadline.
    pause = std::min(next_pause_, left);
    next_pause_ = std::min(next_pause_ * 2, policy_.longest_pause);
  }
  // Sleeps after the lock is released, so other threads are not held up.
  std::this_thread::sleep_for(pause);
  return true;
}

void StartPatience::started() {
  if (!refusing_.load(std::memory_order_relaxed)) return;
  const std::lock_guard lock(mutex_);
  refused_since_.reset();
  refusing_.store(false, std::memory_order_relaxed);
}

std::string StartPatience::gave_up(const std::string& reason) {
  const std::lock_guard lock(mutex_);
  // Zero when another thread's start has cleared the refusal since pause() returned false.
  const auto waited = refused_since_ ? Clock::now() - *refused_since_ : Clock::duration::zero();
  return reason + "; none was given in " + seconds_text(waited, 2) + "s of waiting";
}

}  // namespace harness::internal
