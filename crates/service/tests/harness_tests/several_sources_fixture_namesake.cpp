// A second test named `index`, in a namespace of its own: linked into
// several_sources_fixture_tests, SERVICE_TEST_ENTRY_ELSEWHERE(index, ...)
// finds two definitions, and the run stops before any test.

#include "service/harness/test_case.hpp"

namespace namesakes {

SERVICE_TEST(index) {}

}  // namespace namesakes
