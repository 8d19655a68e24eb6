// Must not compile: a registry whose entries are not in ascending byte order
// of names, or that names a test twice (REGISTRY_NAME_TWICE), or whose entry
// out of order is one for a test of another source (REGISTRY_ENTRY_ELSEWHERE).
// CMakeLists.txt compiles it with each compiler and checks that the error
// states the rule and names the first pair out of order.

#include "service/harness/test_case.hpp"

SERVICE_TEST(alpha) {}
SERVICE_TEST(gamma) {}
SERVICE_TEST(beta) {}

constexpr harness::TestDescriptor TEST_REGISTRY[] = {
    SERVICE_TEST_ENTRY(alpha, harness::TestKind::unit),
#ifdef REGISTRY_NAME_TWICE
    SERVICE_TEST_ENTRY(beta, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(beta, harness::TestKind::unit),
#elif defined(REGISTRY_ENTRY_ELSEWHERE)
    SERVICE_TEST_ENTRY(gamma, harness::TestKind::unit),
    SERVICE_TEST_ENTRY_ELSEWHERE(beta, harness::TestKind::unit),
#else
    SERVICE_TEST_ENTRY(gamma, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(beta, harness::TestKind::unit),
#endif
};
static_assert(harness::in_name_order<TEST_REGISTRY>);
