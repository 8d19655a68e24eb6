// A registry of tests whose checks let them go on, with messages and
// contexts, and of failures on threads the tests started, so that their
// reports can be compared with approved text as a test writer reads them.
// Every failure here is deliberate. The first test to fail writes nothing
// after its one failure: a test run in a child process gets the backtrace
// hint after all of its output, not after its first failure.

#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "service/harness/checks.hpp"
#include "service/harness/test_case.hpp"
#include "service/harness/test_main.hpp"

SERVICE_TEST(an_expectation_that_fails_fails_its_test) { EXPECT_GT(1, 2); }

SERVICE_TEST(check_fails_on_a_thread_the_test_started) {
  std::thread([] {
    CHECK_EQ(2 + 2, 5) << "on the started thread";
    std::cout << "not written: the check ended this thread\n";
  }).join();
  std::cout << "the test's own thread goes on after it\n";
}

SERVICE_TEST(checks_that_go_on_are_reported_in_order_until_one_ends_the_test) {
  EXPECT_EQ(std::string("first"), "1st");
  EXPECT(1 + 1 == 3) << "a message, with a value: " << 42;
  std::cout << "written between the failures\n";
  EXPECT_LT(2.5, 1.0);
  CHECK_NE(7, 7);
  EXPECT(false) << "not reached: the check before ended the test";
}

SERVICE_TEST(contexts_show_in_every_failure_inside_them_outermost_first) {
  const std::vector<std::vector<int>> table{{1, 2}, {3, 40}, {5, 60}};
  for (std::size_t row = 0; row < table.size(); ++row) {
    CONTEXT("row ", row);
    for (std::size_t column = 0; column < table[row].size(); ++column) {
      CONTEXT("column ", column, " of ", table[row].size());
      EXPECT_LT(table[row][column], 10);
    }
  }
  EXPECT(table.empty()) << "outside every context";
}

SERVICE_TEST(expectations_fail_on_threads_the_test_started) {
  std::vector<std::thread> threads;
  for (int i = 0; i < 2; ++i) {
    threads.emplace_back([i] {
      CONTEXT("worker ", i);
      EXPECT_EQ(i, -1);
    });
    threads.back().join();  // one after the other, for a report in one order
  }
}

SERVICE_TEST(expectations_that_hold_pass) {
  CONTEXT("never shown");
  bool evaluated = false;
  EXPECT(true) << "a message, evaluated only for a failure" << (evaluated = true);
  CHECK(!evaluated);
  EXPECT_EQ(1, 1);
  std::thread([] { EXPECT_NE(1, 2); }).join();
}

constexpr harness::TestDescriptor TEST_REGISTRY[] = {
    SERVICE_TEST_ENTRY(an_expectation_that_fails_fails_its_test, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(check_fails_on_a_thread_the_test_started, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(checks_that_go_on_are_reported_in_order_until_one_ends_the_test,
                       harness::TestKind::unit),
    SERVICE_TEST_ENTRY(contexts_show_in_every_failure_inside_them_outermost_first,
                       harness::TestKind::unit),
    SERVICE_TEST_ENTRY(expectations_fail_on_threads_the_test_started, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(expectations_that_hold_pass, harness::TestKind::unit),
};
static_assert(harness::in_name_order<TEST_REGISTRY>);

int main(int argc, char** argv) { return harness::test_main(argc, argv, TEST_REGISTRY); }
