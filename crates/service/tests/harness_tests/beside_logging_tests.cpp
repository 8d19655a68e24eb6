// A suite whose file holds a logging library's CHECK and CHECK_EQ, as
// glog-like libraries define them, beside the harness's checks: with
// SERVICE_TEST_NO_SHORT_NAMES defined before its headers, the harness
// defines no short name, and the suite names its checks with SERVICE_
// before each.

#include <string>
#include <vector>

// The logging library's checks. A failed one is logged; in the library it
// would end the program.
namespace logging {
inline std::vector<std::string> failed_checks;
inline void check(bool holds, const char* condition) {
  if (!holds) failed_checks.emplace_back(condition);
}
}  // namespace logging
#define CHECK(condition) ::logging::check((condition), #condition)
#define CHECK_EQ(left, right) ::logging::check((left) == (right), #left " == " #right)

#define SERVICE_TEST_NO_SHORT_NAMES
#include "service/harness/checks.hpp"
#include "service/harness/test_case.hpp"
#include "service/harness/test_main.hpp"

#if defined(EXPECT) || defined(EXPECT_EQ) || defined(CHECK_NE) || defined(CHECK_NEAR) || \
    defined(CONTEXT) || defined(SKIP)
#error "SERVICE_TEST_NO_SHORT_NAMES leaves every short name undefined"
#endif

SERVICE_TEST(logging_checks_stay_the_logging_librarys) {
  logging::failed_checks.clear();
  CHECK(1 + 1 == 3);
  CHECK_EQ(2, 2);
  SERVICE_CHECK_EQ(logging::failed_checks.size(), 1);
  SERVICE_CHECK_TEXT_EQ(logging::failed_checks.front(), "1 + 1 == 3");
}

SERVICE_TEST(prefixed_checks_fail_as_the_short_ones_do) {
  SERVICE_CONTEXT("beside a logging library");
  SERVICE_EXPECT_EQ(1, 2) << "a message";
  SERVICE_CHECK(false);
}

SERVICE_TEST(prefixed_skip_ignores_the_test) { SERVICE_SKIP("skipped by its prefixed name"); }

constexpr harness::TestDescriptor TEST_REGISTRY[] = {
    SERVICE_TEST_ENTRY(logging_checks_stay_the_logging_librarys, harness::TestKind::unit),
    harness::expecting_failure(
        SERVICE_TEST_ENTRY(prefixed_checks_fail_as_the_short_ones_do, harness::TestKind::unit),
        "assertion `left == right` failed\n  left: 1\n right: 2\na message\n"
        "context: beside a logging library"),
    SERVICE_TEST_ENTRY(prefixed_skip_ignores_the_test, harness::TestKind::unit),
};
static_assert(harness::in_name_order<TEST_REGISTRY>);

int main(int argc, char** argv) { return harness::test_main(argc, argv, TEST_REGISTRY); }
