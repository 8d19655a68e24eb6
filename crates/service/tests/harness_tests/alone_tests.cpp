// Tests that run alone: the scheduler claims one only once nothing else is
// claimed and nothing while it runs, and a run on threads holds to that
// with launchers and with the main thread starting every test itself.

#include <atomic>
#include <chrono>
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
using harness::internal::Selection;
using inner_run::inner_test;
using inner_run::RecordingReporter;
using inner_run::run_inner;
using inner_run::select_all;
using inner_run::with_workers;

harness::BodyResult pass() { return harness::BodyResult::success(); }

// The name of the test claimed, or "none".
std::string claimed(Scheduler& scheduler) {
  const harness::internal::SelectedTest* test = scheduler.claim(false);
  return test != nullptr ? std::string(test->test->name) : "none";
}

void finish(Scheduler& scheduler, const Selection& selection, std::size_t index) {
  harness::internal::TestResult result;
  result.test = selection.tests[index].test;
  scheduler.finish(selection.tests[index], std::move(result));
}

}  // namespace

SERVICE_TEST(a_test_that_runs_alone_is_claimed_only_with_nothing_else_claimed) {
  const harness::TestDescriptor tests[] = {
      inner_test("a", pass), harness::alone(inner_test("b", pass)), inner_test("c", pass),
      harness::alone(inner_test("d", pass)), inner_test("e", pass)};
  Selection selection = select_all(tests);
  selection.tests[2].report_ignored = true;  // takes no room on the way
  Scheduler scheduler(selection, 3, false);
  CHECK_EQ(claimed(scheduler), "a");
  CHECK_EQ(claimed(scheduler), "none");  // b waits for a
  finish(scheduler, selection, 0);
  CHECK_EQ(claimed(scheduler), "b");
  CHECK_EQ(claimed(scheduler), "none");  // nothing beside b
  finish(scheduler, selection, 1);
  // c is reported as ignored, and d, alone, may start: nothing runs.
  CHECK_EQ(claimed(scheduler), "d");
  CHECK_EQ(claimed(scheduler), "none");
  finish(scheduler, selection, 3);
  CHECK_EQ(claimed(scheduler), "e");
  finish(scheduler, selection, 4);
  CHECK(scheduler.drained() == false);  // the events are still to be taken
  std::vector<std::string> events;
  while (auto event = scheduler.poll_event()) {
    events.push_back(
        std::string(event->kind == Scheduler::Event::Kind::started ? "start " : "end ") +
        std::string(event->test->test->name));
  }
  CHECK_SEQUENCE_EQ(events, {"start a", "end a", "start b", "end b", "start c", "end c", "start d",
                             "end d", "start e", "end e"});
  CHECK(scheduler.drained());
}

namespace at_once {
std::atomic<int> running{0};
std::atomic<int> most_beside_alone{0};

// A test that runs for a while, counted as running meanwhile.
harness::BodyResult run_a_while() {
  ++running;
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  --running;
  return harness::BodyResult::success();
}

// The alone test notes the most tests it saw running, itself included.
harness::BodyResult run_alone() {
  const int now = ++running;
  int seen = now;
  for (int i = 0; i < 20; ++i) {
    seen = std::max(seen, running.load());
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  most_beside_alone = std::max(most_beside_alone.load(), seen);
  --running;
  return harness::BodyResult::success();
}
}  // namespace at_once

// With launchers (more tests than workers) and without (as many), the alone
// test never sees another run beside it.
SERVICE_TEST(a_run_on_threads_runs_nothing_beside_a_test_that_runs_alone) {
  for (const std::size_t count : {24, 6}) {
    CONTEXT(count, " tests on 6 workers");
    std::vector<harness::TestDescriptor> tests(count, inner_test("beside", at_once::run_a_while));
    tests[count / 2] = harness::alone(inner_test("alone", at_once::run_alone));
    at_once::most_beside_alone = 0;
    RecordingReporter reporter;
    const auto summary = run_inner(select_all(tests), with_workers(6), reporter);
    CHECK_EQ(summary.passed, count);
    CHECK_EQ(at_once::most_beside_alone.load(), 1);
  }
}

constexpr harness::TestDescriptor TEST_REGISTRY[] = {
    SERVICE_TEST_ENTRY(a_run_on_threads_runs_nothing_beside_a_test_that_runs_alone,
                       harness::TestKind::unit),
    SERVICE_TEST_ENTRY(a_test_that_runs_alone_is_claimed_only_with_nothing_else_claimed,
                       harness::TestKind::unit),
};
static_assert(harness::in_name_order<TEST_REGISTRY>);

int main(int argc, char** argv) { return harness::test_main(argc, argv, TEST_REGISTRY); }
