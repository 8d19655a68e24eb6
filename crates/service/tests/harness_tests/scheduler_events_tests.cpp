// How the scheduler hands its events to the main thread: all that wait at
// once and in order, and a launcher's next claim made as it hands back a
// result.

#include <atomic>
#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "inner_run.hpp"
#include "running/scheduler.hpp"
#include "service/harness/checks.hpp"
#include "service/harness/test_case.hpp"
#include "service/harness/test_main.hpp"

namespace {

using harness::internal::Scheduler;
using harness::internal::SelectedTest;
using harness::internal::Selection;
using harness::internal::TestResult;
using inner_run::inner_test;
using inner_run::select_all;
using Clock = Scheduler::Clock;

harness::BodyResult pass() { return harness::BodyResult::success(); }

TestResult result_of(const SelectedTest& test) {
  TestResult result;
  result.test = test.test;
  return result;
}

std::string name_of(const SelectedTest* test) {
  return test != nullptr ? std::string(test->test->name) : "none";
}

// "start NAME" or "end NAME" for each event of `events`.
std::vector<std::string> described(std::span<Scheduler::Event> events) {
  std::vector<std::string> lines;
  for (const Scheduler::Event& event : events) {
    lines.push_back(std::string(event.kind == Scheduler::Event::Kind::started ? "start " : "end ") +
                    std::string(event.test->test->name));
  }
  return lines;
}

// No deadline to wait for, so only what already waits is taken.
std::optional<Clock::time_point> already_passed() { return Clock::now(); }

}  // namespace

SERVICE_TEST(next_events_takes_every_waiting_event_in_order_and_then_only_newer_ones) {
  const harness::TestDescriptor tests[] = {inner_test("a", pass), inner_test("b", pass),
                                           inner_test("c", pass)};
  const Selection selection = select_all(tests);
  Scheduler scheduler(selection, 3, false);
  const SelectedTest* a = scheduler.claim(false);
  const SelectedTest* b = scheduler.claim(false);
  scheduler.finish(*b, result_of(*b));
  CHECK_SEQUENCE_EQ(described(scheduler.next_events(already_passed())),
                    {"start a", "start b", "end b"});
  CHECK(scheduler.next_events(already_passed()).empty());  // taken: none waits

  // One taken singly first: the batch holds the rest, and the queue starts
  // again at its front behind them.
  const SelectedTest* c = scheduler.claim(false);
  scheduler.finish(*a, result_of(*a));
  CHECK_EQ(name_of(scheduler.poll_event()->test), "c");
  CHECK_SEQUENCE_EQ(described(scheduler.next_events(already_passed())), {"end a"});
  scheduler.finish(*c, result_of(*c));
  CHECK_SEQUENCE_EQ(described(scheduler.next_events(already_passed())), {"end c"});
  CHECK(scheduler.drained());
}

SERVICE_TEST(finish_and_claim_hands_back_and_claims_the_next_test_waiting_for_room) {
  const harness::TestDescriptor tests[] = {inner_test("a", pass), inner_test("b", pass),
                                           harness::alone(inner_test("c", pass)),
                                           inner_test("d", pass)};
  const Selection selection = select_all(tests);
  Scheduler scheduler(selection, 2, false);
  const SelectedTest* a = scheduler.claim(false);
  const SelectedTest* b = scheduler.claim(false);
  // a's launcher waits for c, which runs alone, until b is handed back.
  const SelectedTest* c = nullptr;
  std::atomic<bool> claimed{false};
  std::jthread launcher([&] {
    c = scheduler.finish_and_claim(*a, result_of(*a));
    claimed = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const bool claimed_while_b_runs = claimed;
  scheduler.finish(*b, result_of(*b));
  launcher.join();
  CHECK(claimed_while_b_runs == false);
  CHECK_EQ(name_of(c), "c");
  CHECK(scheduler.claim(false) == nullptr);  // nothing beside c
  CHECK_EQ(name_of(scheduler.finish_and_claim(*c, result_of(*c))), "d");
  CHECK_EQ(name_of(scheduler.finish_and_claim(selection.tests[3], result_of(selection.tests[3]))),
           "none");
  CHECK_SEQUENCE_EQ(
      described(scheduler.next_events(already_passed())),
      {"start a", "start b", "end a", "end b", "start c", "end c", "start d", "end d"});
  CHECK(scheduler.drained());
}

constexpr harness::TestDescriptor TEST_REGISTRY[] = {
    SERVICE_TEST_ENTRY(finish_and_claim_hands_back_and_claims_the_next_test_waiting_for_room,
                       harness::TestKind::unit),
    SERVICE_TEST_ENTRY(next_events_takes_every_waiting_event_in_order_and_then_only_newer_ones,
                       harness::TestKind::unit),
};
static_assert(harness::in_name_order<TEST_REGISTRY>);

int main(int argc, char** argv) { return harness::test_main(argc, argv, TEST_REGISTRY); }
