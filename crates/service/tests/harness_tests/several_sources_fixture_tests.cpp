// One executable over several sources under one registry: the tests defined
// here are entered with SERVICE_TEST_ENTRY, those of
// several_sources_fixture_more.cpp (named like functions of the C library)
// with SERVICE_TEST_ENTRY_ELSEWHERE, which finds each by name when the run
// starts. Its list and its report show every test where it is defined.
//
// Built twice more, to stop before any test: with ENTER_A_TEST_DEFINED_NOWHERE
// its registry names a test that no source defines, and linked with
// several_sources_fixture_namesake.cpp the executable defines `index` twice.

#include "service/harness/checks.hpp"
#include "service/harness/test_case.hpp"
#include "service/harness/test_main.hpp"

SERVICE_TEST(defined_here_and_failing) { CHECK_EQ(1 + 1, 3); }

SERVICE_TEST(defined_here_and_passing) { CHECK(true); }

constexpr harness::TestDescriptor TEST_REGISTRY[] = {
    SERVICE_TEST_ENTRY(defined_here_and_failing, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(defined_here_and_passing, harness::TestKind::unit),
#ifdef ENTER_A_TEST_DEFINED_NOWHERE
    SERVICE_TEST_ENTRY_ELSEWHERE(defined_nowhere, harness::TestKind::unit),
#endif
    SERVICE_TEST_ENTRY_ELSEWHERE(index, harness::TestKind::unit),
    harness::expecting_failure(SERVICE_TEST_ENTRY_ELSEWHERE(printf, harness::TestKind::unit),
                               "printed"),
    harness::ignored(SERVICE_TEST_ENTRY_ELSEWHERE(remove, harness::TestKind::integration),
                     "removes nothing yet"),
    SERVICE_TEST_ENTRY_ELSEWHERE(time, harness::TestKind::unit),
};
static_assert(harness::in_name_order<TEST_REGISTRY>);

int main(int argc, char** argv) { return harness::test_main(argc, argv, TEST_REGISTRY); }
