// A registry of tests that skip themselves as they run, so that every report
// format's text of a skip can be compared with approved text: ignored with
// the reason, unless the test failed first; and a skip where only the test's
// own thread may skip.

#include <iostream>
#include <thread>

#include "service/harness/checks.hpp"
#include "service/harness/test_case.hpp"
#include "service/harness/test_main.hpp"

SERVICE_TEST(a_skip_after_a_failure_leaves_the_test_failed) {
  EXPECT_EQ(1, 2);
  SKIP("too late to skip");
}

SERVICE_TEST(a_skip_on_a_thread_the_test_started_fails_the_test) {
  std::thread([] { SKIP("from a thread of its own"); }).join();
}

SERVICE_TEST(passes) {}

SERVICE_TEST(skips_when_its_precondition_is_missing) {
  std::cout << "written before the skip, shown only with the output\n";
  SKIP("no database on this machine");
  CHECK(false);  // not reached
}

SERVICE_TEST(skips_with_a_reason_streamed) { SKIP() << "needs " << 64 << " processors"; }

SERVICE_TEST(skips_without_a_reason) { SKIP(); }

constexpr harness::TestDescriptor TEST_REGISTRY[] = {
    SERVICE_TEST_ENTRY(a_skip_after_a_failure_leaves_the_test_failed, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(a_skip_on_a_thread_the_test_started_fails_the_test, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(passes, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(skips_when_its_precondition_is_missing, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(skips_with_a_reason_streamed, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(skips_without_a_reason, harness::TestKind::unit),
};
static_assert(harness::in_name_order<TEST_REGISTRY>);

int main(int argc, char** argv) { return harness::test_main(argc, argv, TEST_REGISTRY); }
