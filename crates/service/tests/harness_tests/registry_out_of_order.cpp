// Must not compile: a registry whose entries are not in ascending byte order
// of names, or that names a test twice (REGISTRY_NAME_TWICE). CMakeLists.txt
// compiles it and checks that the error states the rule and shows the first
// pair out of order.

#include "harness/test_case.hpp"

SERVICE_TEST(alpha) {}
SERVICE_TEST(gamma) {}
SERVICE_TEST(beta) {}

constexpr harness::TestDescriptor TEST_REGISTRY[] = {
    SERVICE_TEST_ENTRY(alpha, harness::TestKind::unit),
#ifdef REGISTRY_NAME_TWICE
    SERVICE_TEST_ENTRY(beta, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(beta, harness::TestKind::unit),
#else
    SERVICE_TEST_ENTRY(gamma, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(beta, harness::TestKind::unit),
#endif
};
static_assert(harness::in_name_order<TEST_REGISTRY>);
