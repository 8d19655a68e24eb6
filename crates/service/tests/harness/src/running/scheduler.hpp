// Scheduler: what the runner's threads share while tests run. Launchers (or
// the main thread) claim the next selected test and later hand back its
// result; the threads of tests that the main thread started tell it when
// they have ended; the main thread takes the events this produces, in order,
// and reports them. One lock guards it all but the counts of running and
// ended tests, which change as every test starts and ends and are atomic.
//
// Invariants:
//   - tests are claimed in selection order, and each is claimed once;
//     ignored ones are reported, not claimed;
//   - at most limit() claimed tests have not been handed back;
//   - a test that runs alone is claimed only when no claimed test is left
//     to hand back, and nothing is claimed until it is handed back;
//   - a test's `started` event comes before its `finished` event, and its
//     `ended` event, when it has one, before its `finished` one;
//   - after stop() (fail-fast, or a report that can no longer be written)
//     nothing more is claimed.
//
// The event queue's room is reserved up front, so a launcher can always hand
// over a result, even when memory has run out.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "model/selection.hpp"
#include "model/test_result.hpp"

namespace harness::internal {

class Scheduler {
 public:
  using Clock = std::chrono::steady_clock;

  struct Event {
    enum class Kind {
      started,      // `test` was claimed at `time`
      finished,     // `result` is the test's
      not_started,  // `launcher` could not start `test` while no other test ran, and has ended
      ended,  // `test`, started by the main thread, has ended: waiting for it no longer blocks
    };
    Kind kind = Kind::started;
    const SelectedTest* test = nullptr;
    Clock::time_point time;
    std::optional<TestResult> result;
    std::size_t launcher = 0;
  };

  // REQUIRES: width >= 1; `selection` outlives the scheduler.
  Scheduler(const Selection& selection, std::size_t width, bool fail_fast);

  // The next test to start, claimed for the caller; nullptr once nothing is
  // left to claim or the run stops. With `wait`, blocks while it cannot be
  // claimed (limit() tests are claimed, or a test that runs alone is, or the
  // next runs alone and another is); without, answers nullptr then. Tests to be reported as
  // ignored on the way are never claimed: their events are queued at once.
  const SelectedTest* claim(bool wait);

  // Hands back the result of claimed `test`. A failure stops the run when
  // failing fast.
  void finish(const SelectedTest& test, TestResult result);
  // finish(), then claim(true), taking the lock once for both, as a
  // launcher goes from one test to the next.
  const SelectedTest* finish_and_claim(const SelectedTest& test, TestResult result);

  // Hands back a claimed test that `launcher` could not start while no other
  // test ran; the test stays claimed, for whoever starts it next.
  void give_back(const SelectedTest& test, std::size_t launcher);

  // Told from the thread of a test that the main thread started itself,
  // once the test has ended.
  void tell_ended(const SelectedTest& test);

  // A claimed test has started, and holds what the executor gave it (its
  // thread), until ended() says it let go.
  void started();
  void ended();

  // Taken before a start is tried: tells whether a test ended since.
  std::size_t ticket();

  // After a start failed: false when no test runs, so that waiting cannot
  // help. Otherwise lowers the limit to the tests running, waits until one
  // of them has ended (unless one did since `ticket`), and returns true.
  bool wait_for_room(std::size_t ticket);

  // Every event waiting, in order, taken at once, after waiting for one;
  // empty when `deadline` passes first. The main thread takes the lock that
  // launchers wait on once for all the events that came while it reported,
  // rather than once per event. The events are the caller's to move from
  // until its next call. REQUIRES: called from one thread only.
  std::span<Event> next_events(std::optional<Clock::time_point> deadline);
  // The next event if one is waiting.
  std::optional<Event> poll_event();

  // True when nothing is left to claim (or the run stopped), every claimed
  // test was handed back and every event was taken.
  bool drained();

  void stop();

 private:
  bool wait_for_end(std::unique_lock<std::mutex>& lock, std::size_t ticket);
  // REQUIRES: `lock` holds mutex_.
  const SelectedTest* claim_locked(std::unique_lock<std::mutex>& lock, bool wait);
  void finish_locked(const SelectedTest& test, TestResult result);  // REQUIRES: mutex_ held
  // Whether the next test to run may be claimed now. REQUIRES: mutex_ held.
  [[nodiscard]] bool has_room() const;
  // Queues `event`; the main thread is woken, if it must be, once the
  // caller lets go of the lock through unlock_and_wake.
  void push(Event event);  // REQUIRES: mutex_ held
  void unlock_and_wake(std::unique_lock<std::mutex>& lock);
  std::optional<Event> take();  // REQUIRES: mutex_ held

  const Selection& selection_;
  const bool fail_fast_;
  std::mutex mutex_;
  std::condition_variable event_ready_;
  std::condition_variable room_;
  std::size_t next_ = 0;
  std::size_t claimed_ = 0;     // claimed and not handed back
  bool alone_claimed_ = false;  // one of them runs alone
  // Counted without the lock, as every test starts and ends; room_waiters_
  // says when an end must wake someone.
  std::atomic<std::size_t> running_{0};  // started and not ended
  std::atomic<std::size_t> ended_{0};
  std::atomic<std::size_t> room_waiters_{0};  // in wait_for_room; changed under the lock
  std::size_t limit_;
  bool stopped_ = false;
  bool waiting_without_deadline_ = false;  // the main thread, in next_events
  bool wake_due_ = false;                  // an event queued must wake it
  std::vector<Event> events_;
  std::size_t next_event_ = 0;
  // The last events next_events() handed out; reserved as events_ is, the
  // two trade places.
  std::vector<Event> taken_;
};

}  // namespace harness::internal
