// A registry of tests with death checks, so that their reports can be
// compared with approved text: statements that end their process as
// checked, and every way one can fail to. Every failure here is deliberate.
// The first test to fail writes nothing after its one failure: a test run in
// a child process gets the backtrace hint after all of its output.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <thread>

#include "service/harness/checks.hpp"
#include "service/harness/test_case.hpp"
#include "service/harness/test_main.hpp"

namespace {

[[noreturn]] void complain_and_exit(int status) {
  std::fputs("error: the disk is full\n", stderr);
  std::exit(status);
}

}  // namespace

SERVICE_TEST(a_statement_that_returns_fails_its_check) { CHECK_EXITS((void)0, 0); }

SERVICE_TEST(death_checks_after_a_failed_one_still_run_in_children_of_their_own) {
  std::cout << "written once: the children's standard output goes nowhere\n";
  EXPECT_DIES(std::abort(), SIGSEGV);
  EXPECT_EXITS(std::exit(3), 3);  // holds
  EXPECT_EXITS(complain_and_exit(4), 3, "disk is full");
  EXPECT_EXITS(complain_and_exit(3), 3, "no space left");
  EXPECT_DIES(std::exit(0), SIGABRT);
  EXPECT_EXITS(throw std::runtime_error("thrown instead"), 1);
}

SERVICE_TEST(death_checks_that_hold_pass) {
  CHECK_EXITS(std::exit(0), 0);
  CHECK_EXITS(complain_and_exit(7), 7, "disk is full");
  CHECK_DIES(std::abort(), SIGABRT);
  CHECK_DIES(std::raise(SIGKILL), SIGKILL) << "not evaluated: the check holds";
  CHECK_EXITS(std::quick_exit(5), 5);
}

SERVICE_TEST(a_death_check_runs_on_its_tests_own_thread_only) {
  std::thread([] { EXPECT_EXITS(std::exit(0), 0); }).join();
}

constexpr harness::TestDescriptor TEST_REGISTRY[] = {
    SERVICE_TEST_ENTRY(a_death_check_runs_on_its_tests_own_thread_only, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(a_statement_that_returns_fails_its_check, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(death_checks_after_a_failed_one_still_run_in_children_of_their_own,
                       harness::TestKind::unit),
    SERVICE_TEST_ENTRY(death_checks_that_hold_pass, harness::TestKind::unit),
};
static_assert(harness::in_name_order<TEST_REGISTRY>);

int main(int argc, char** argv) { return harness::test_main(argc, argv, TEST_REGISTRY); }
