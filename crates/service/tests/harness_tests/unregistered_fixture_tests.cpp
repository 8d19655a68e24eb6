// A suite whose registry leaves tests out: two of the four tests it defines (at namespace scope,
// where an unused function draws no warning), one here and one in a source of its own
// (unregistered_fixture_more.cpp), have no entry. Every run and every list must stop before any
// test and name both; the tests that do have entries would pass.

#include "service/harness/checks.hpp"
#include "service/harness/test_case.hpp"
#include "service/harness/test_main.hpp"

SERVICE_TEST(entered_and_passing) { CHECK(true); }

SERVICE_TEST(left_out_of_the_registry) { CHECK(false); }

SERVICE_TEST(entered_as_well) { CHECK_EQ(1 + 1, 2); }

constexpr harness::TestDescriptor TEST_REGISTRY[] = {
    SERVICE_TEST_ENTRY(entered_and_passing, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(entered_as_well, harness::TestKind::unit),
};
static_assert(harness::in_name_order<TEST_REGISTRY>);

int main(int argc, char** argv) { return harness::test_main(argc, argv, TEST_REGISTRY); }
