// A registry of failing tolerance, text, sequence and exception checks, a
// test that uses several kinds together (checks that go on inside a
// context, a tolerance, a death check, then a skip, which leaves it failed),
// and a test on a fixture, so that their reports can be compared with
// approved text as a test writer reads them. Every failure here is
// deliberate. The first test to fail writes nothing after its one failure: a
// test run in a child process gets the backtrace hint after all its output.

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "service/harness/checks.hpp"
#include "service/harness/test_case.hpp"
#include "service/harness/test_main.hpp"

namespace {

double average(const std::vector<double>& values) {
  double sum = 0;
  for (const double value : values) sum += value;
  return sum / static_cast<double>(values.size());
}

// A ledger of rows, set up with three for each test.
class Ledger {
 protected:
  void set_up() { rows_ = {"opening", "rent", "salary"}; }
  void tear_down() { std::cout << "tear_down: " << rows_.size() << " rows\n"; }
  std::vector<std::string> rows_;
};

}  // namespace

SERVICE_TEST(a_sequence_differs_at_an_index) {
  const std::vector<int> totals{10, 20, 35, 40};
  CHECK_SEQUENCE_EQ(totals, {10, 20, 30, 40});
}

SERVICE_TEST(a_sequence_ends_before_the_other) {
  const std::vector<std::string> columns{"a", "b"};
  EXPECT_SEQUENCE_EQ(columns, {"a", "b", "c"});
}

SERVICE_TEST(checks_go_on_in_a_context_through_a_tolerance_and_a_death_check_then_skip) {
  const std::vector<std::vector<double>> samples{{1.0, 2.0, 3.0}, {2.0, 2.5, 9.0}};
  for (std::size_t row = 0; row < samples.size(); ++row) {
    CONTEXT("sample ", row, " of ", samples.size());
    EXPECT_LT(samples[row].back(), 5.0) << "an outlier";
    EXPECT_NEAR(average(samples[row]), 2.0, 0.25);
  }
  EXPECT_EXITS(std::exit(average(samples[0]) > 1.0 ? 0 : 1), 0);
  EXPECT_DIES(std::exit(2), SIGABRT, "aborting");
  SKIP("the report needs a printer");
}

SERVICE_TEST(exception_checks_fail_on_what_was_thrown) {
  EXPECT_THROWS_WITH(std::vector<int>().at(2), "out of range");
  EXPECT_NOTHROW(std::stoi("twelve"));
}

SERVICE_TEST_F(Ledger, fixture_test_fails_in_its_body) {
  rows_.push_back("refund");
  EXPECT_EQ(rows_.size(), 3) << "one row too many";
}

SERVICE_TEST(text_checks_quote_both_texts) {
  const std::string line = "ERROR disk full on /var";
  EXPECT_TEXT_CONTAINS(line, "quota");
  EXPECT_TEXT_STARTS_WITH(line, "WARNING");
  EXPECT_TEXT_ENDS_WITH(line, "/tmp");
}

SERVICE_TEST(tolerance_checks_show_the_difference) {
  EXPECT_NEAR(0.1 + 0.2, 0.3, 1e-17);
  EXPECT_NEAR_RELATIVE(101.0, 100.0, 0.001);
  CHECK_NEAR(std::nan(""), 1.0, 10.0);
}

constexpr harness::TestDescriptor TEST_REGISTRY[] = {
    SERVICE_TEST_ENTRY(a_sequence_differs_at_an_index, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(a_sequence_ends_before_the_other, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(checks_go_on_in_a_context_through_a_tolerance_and_a_death_check_then_skip,
                       harness::TestKind::unit),
    SERVICE_TEST_ENTRY(exception_checks_fail_on_what_was_thrown, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(fixture_test_fails_in_its_body, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(text_checks_quote_both_texts, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(tolerance_checks_show_the_difference, harness::TestKind::unit),
};
static_assert(harness::in_name_order<TEST_REGISTRY>);

int main(int argc, char** argv) { return harness::test_main(argc, argv, TEST_REGISTRY); }
