#include "running/scheduler.hpp"

#include <algorithm>
#include <utility>

namespace harness::internal {

Scheduler::Scheduler(const Selection& selection, std::size_t width, bool fail_fast)
    : selection_(selection), fail_fast_(fail_fast), limit_(width) {
  // A started, an ended and a finished event per test, and a give-back per
  // launcher at most (no more launchers run than the width).
  events_.reserve(3 * selection.tests.size() + width + 1);
  taken_.reserve(events_.capacity());
}

const SelectedTest* Scheduler::claim(bool wait) {
  std::unique_lock lock(mutex_);
  const SelectedTest* test = claim_locked(lock, wait);
  unlock_and_wake(lock);
  return test;
}

const SelectedTest* Scheduler::finish_and_claim(const SelectedTest& test, TestResult result) {
  std::unique_lock lock(mutex_);
  finish_locked(test, std::move(result));
  const SelectedTest* next = claim_locked(lock, false);
  const bool more = next == nullptr && !stopped_ && next_ < selection_.tests.size();
  unlock_and_wake(lock);
  room_.notify_all();
  // No room for the next test now (one that runs alone waits for the others
  // to end): wait for it as claim() does.
  return more ? claim(true) : next;
}

const SelectedTest* Scheduler::claim_locked(std::unique_lock<std::mutex>& lock, bool wait) {
  const auto exhausted = [this] { return stopped_ || next_ == selection_.tests.size(); };
  if (wait) {
    room_.wait(lock, [&] { return exhausted() || has_room(); });
  }
  if (exhausted() || !has_room()) return nullptr;
  // Tests reported as ignored take no room and no thread: they are reported
  // here, in order, as they would have started.
  while (!exhausted() && selection_.tests[next_].report_ignored) {
    const SelectedTest* ignored = &selection_.tests[next_++];
    TestResult result;
    result.test = ignored->test;
    result.verdict = Verdict::ignored;
    push({Event::Kind::started, ignored, Clock::now(), std::nullopt, 0});
    push({Event::Kind::finished, ignored, Clock::now(), std::move(result), 0});
  }
  if (exhausted()) return nullptr;
  const SelectedTest* test = &selection_.tests[next_++];
  ++claimed_;
  alone_claimed_ = test->test->runs_alone;
  push({Event::Kind::started, test, Clock::now(), std::nullopt, 0});
  return test;
}

void Scheduler::finish(const SelectedTest& test, TestResult result) {
  std::unique_lock lock(mutex_);
  finish_locked(test, std::move(result));
  unlock_and_wake(lock);
  room_.notify_all();
}

void Scheduler::finish_locked(const SelectedTest& test, TestResult result) {
  if (fail_fast_ && result.verdict == Verdict::failed) stopped_ = true;
  --claimed_;
  if (test.test->runs_alone) alone_claimed_ = false;
  push({Event::Kind::finished, &test, Clock::now(), std::move(result), 0});
}

bool Scheduler::has_room() const {
  if (claimed_ >= limit_ || alone_claimed_) return false;
  // Tests reported as ignored on the way take no room: the next that runs
  // decides.
  std::size_t next = next_;
  while (next < selection_.tests.size() && selection_.tests[next].report_ignored) ++next;
  return next == selection_.tests.size() || !selection_.tests[next].test->runs_alone ||
         claimed_ == 0;
}

void Scheduler::give_back(const SelectedTest& test, std::size_t launcher) {
  std::unique_lock lock(mutex_);
  push({Event::Kind::not_started, &test, Clock::now(), std::nullopt, launcher});
  unlock_and_wake(lock);
}

void Scheduler::tell_ended(const SelectedTest& test) {
  std::unique_lock lock(mutex_);
  push({Event::Kind::ended, &test, Clock::now(), std::nullopt, 0});
  unlock_and_wake(lock);
}

void Scheduler::started() { running_.fetch_add(1); }

void Scheduler::ended() {
  // Counted as ended before it stops counting as running, so that whoever
  // sees no test running sees this end too.
  ended_.fetch_add(1);
  running_.fetch_sub(1);
  // Whoever waits for room counted itself in under the lock before looking
  // at ended_: it either sees this end or is seen here, and is then woken
  // once it sleeps (the lock is free only then).
  if (room_waiters_.load() == 0) return;
  { const std::lock_guard lock(mutex_); }
  room_.notify_all();
}

std::size_t Scheduler::ticket() { return ended_.load(); }

bool Scheduler::wait_for_room(std::size_t ticket) {
  std::unique_lock lock(mutex_);
  room_waiters_.fetch_add(1);
  const bool room = wait_for_end(lock, ticket);
  room_waiters_.fetch_sub(1);
  return room;
}

bool Scheduler::wait_for_end(std::unique_lock<std::mutex>& lock, std::size_t ticket) {
  if (ended_.load() != ticket) return true;
  const std::size_t running = running_.load();
  if (running == 0) return ended_.load() != ticket;
  limit_ = std::min(limit_, running);
  room_.wait(lock, [&] { return ended_.load() != ticket; });
  return true;
}

std::span<Scheduler::Event> Scheduler::next_events(std::optional<Clock::time_point> deadline) {
  std::unique_lock lock(mutex_);
  const auto waiting = [this] { return next_event_ < events_.size(); };
  if (deadline) {
    if (!event_ready_.wait_until(lock, *deadline, waiting)) return {};
  } else {
    waiting_without_deadline_ = true;
    event_ready_.wait(lock, waiting);
    waiting_without_deadline_ = false;
  }
  taken_.clear();
  if (next_event_ == 0) {
    // Both have the same room, so the queue keeps what it reserved.
    events_.swap(taken_);
  } else {
    for (std::size_t i = next_event_; i < events_.size(); ++i) {
      taken_.push_back(std::move(events_[i]));
    }
    events_.clear();
    next_event_ = 0;
  }
  return taken_;
}

std::optional<Scheduler::Event> Scheduler::poll_event() {
  std::lock_guard lock(mutex_);
  return take();
}

bool Scheduler::drained() {
  std::lock_guard lock(mutex_);
  return (stopped_ || next_ == selection_.tests.size()) && claimed_ == 0 &&
         next_event_ == events_.size();
}

void Scheduler::stop() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  room_.notify_all();
}

void Scheduler::push(Event event) {
  // A start is news to the main thread only when it has no deadline to
  // wake for: a test that starts later cannot be due before the running
  // ones. Otherwise the start waits for the next wake, and the main thread
  // does not take a processor from the tests once per start. Every other
  // event wakes it: a finished test's line is written as it finishes.
  const bool wake = event.kind != Event::Kind::started || waiting_without_deadline_;
  events_.push_back(std::move(event));
  if (wake) wake_due_ = true;
}

void Scheduler::unlock_and_wake(std::unique_lock<std::mutex>& lock) {
  const bool wake = std::exchange(wake_due_, false);
  lock.unlock();
  // Woken while the lock was still held, the main thread would only wake
  // to wait for it.
  if (wake) event_ready_.notify_one();
}

std::optional<Scheduler::Event> Scheduler::take() {
  if (next_event_ == events_.size()) return std::nullopt;
  std::optional<Event> event = std::move(events_[next_event_++]);
  // Once every event is taken the queue starts again at its front, so that
  // events land in memory already touched rather than in fresh pages, one
  // after another, under the lock that launchers wait on.
  if (next_event_ == events_.size()) {
    events_.clear();
    next_event_ = 0;
  }
  return event;
}

}  // namespace harness::internal
