// A test defined in a source that no registry looks at: a source added to
// the executable with tests that were never entered.

#include "service/harness/checks.hpp"
#include "service/harness/test_case.hpp"

SERVICE_TEST(defined_in_another_source) { CHECK(true); }
