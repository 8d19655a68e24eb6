// A registry of failing comparison and exception checks, so that their
// failure texts can be compared with approved text as a test writer reads
// them. Every failure here is deliberate; one test holds every check once.

#include <cstddef>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "service/harness/checks.hpp"
#include "service/harness/test_case.hpp"
#include "service/harness/test_main.hpp"

namespace {

// Feeds comparison and exception checks inputs they must reject, and hands the tests to
// harness::test_main through TEST_REGISTRY. The helpers supply what the tests need thrown or
// failed: a class outside std::exception, a pair, and a function with a check of its own. A single
// passing test runs the same kinds of check on inputs that satisfy them.
struct NotAnException {
  int code;
};

void throw_foreign() { throw NotAnException{7}; }

std::pair<int, int> throw_pair() { throw std::pair<int, int>(1, 2); }

int checked_count(int count) {
  CHECK_GE(count, 0);
  return count;
}

}  // namespace

SERVICE_TEST(not_equal_check_fails) { CHECK_NE(std::string("same"), "same"); }

SERVICE_TEST(less_check_fails) { CHECK_LT(3, 2); }

// A NaN is unordered: `NaN <= 1.0` and `NaN > 1.0` are both false, so a check written as "not
// greater" would hold here.
SERVICE_TEST(less_equal_check_fails_on_nan) {
  CHECK_LE(std::numeric_limits<double>::quiet_NaN(), 1.0);
}

SERVICE_TEST(greater_check_fails) { CHECK_GT(std::size_t{1}, 1); }

// By value -1 is below 0; a plain `-1 >= 0u` would convert -1 to the largest unsigned and hold.
SERVICE_TEST(greater_equal_check_compares_across_signs) { CHECK_GE(-1, 0u); }

SERVICE_TEST(throws_check_fails_when_nothing_is_thrown) {
  const std::vector<int> values{1};
  CHECK_THROWS_AS(values.at(0), std::out_of_range);
}

// std::stoi throws std::invalid_argument here, a sibling of std::out_of_range under
// std::logic_error.
SERVICE_TEST(throws_check_fails_on_another_standard_exception) {
  CHECK_THROWS_AS(std::stoi("seven"), std::out_of_range);
}

SERVICE_TEST(throws_check_fails_on_a_foreign_type) {
  CHECK_THROWS_AS(throw_foreign(), std::exception);
}

SERVICE_TEST(check_inside_a_throws_check_fails_as_itself) {
  CHECK_THROWS_AS(checked_count(-1), std::exception);
}

SERVICE_TEST(checks_that_hold_pass) {
  const std::vector<int> values;
  CHECK_NE(1, 2);
  CHECK_LT(-1, 0u);
  CHECK_LE(2, 2);
  CHECK_GT(std::string("b"), "a");
  CHECK_GE(2.0, 2);
  CHECK_THROWS_AS(values.at(0), std::out_of_range);
  CHECK_THROWS_AS(values.at(0), std::logic_error);
  // The comma inside the type splits the macro's arguments, so CHECK_THROWS_AS must accept a type
  // that arrives in pieces.
  CHECK_THROWS_AS(throw_pair(), std::pair<int, int>);
}

constexpr harness::TestDescriptor TEST_REGISTRY[] = {
    SERVICE_TEST_ENTRY(check_inside_a_throws_check_fails_as_itself, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(checks_that_hold_pass, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(greater_check_fails, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(greater_equal_check_compares_across_signs, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(less_check_fails, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(less_equal_check_fails_on_nan, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(not_equal_check_fails, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(throws_check_fails_on_a_foreign_type, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(throws_check_fails_on_another_standard_exception, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(throws_check_fails_when_nothing_is_thrown, harness::TestKind::unit),
};
// An entry out of name order stops the build.
static_assert(harness::in_name_order<TEST_REGISTRY>);

int main(int argc, char** argv) { return harness::test_main(argc, argv, TEST_REGISTRY); }
