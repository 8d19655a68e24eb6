/*
 * Registers the three suites' bodies with GoogleTest at run time, then runs one suite at a time by
 * filtering on its name. Registration must come first; both steps derive the name through one
 * helper, so they agree.
 */
#include "gtest_peer.hpp"

#include <gtest/gtest.h>

#include <string>

#include "harness_suites.hpp"

namespace bench {
namespace {

class BodyTest final : public testing::Test {
 public:
  explicit BodyTest(harness::RunFunction run) : run_(run) {}
  void TestBody() override { ASSERT_TRUE(run_().passed()); }

 private:
  harness::RunFunction run_;
};

// GoogleTest's suite name for a registry: the prefix its names share.
std::string suite_name(harness::Registry suite) {
  // The suite must not be empty; "trivial_0001" yields "trivial".
  const std::string_view first = suite.front().name;
  return std::string(first.substr(0, first.find('_')));
}

}  // namespace

void register_gtest_peer(int* argc, char** argv) {
  testing::InitGoogleTest(argc, argv);
  for (const harness::Registry suite : {trivial_suite(), spin_suite(), write_suite()}) {
    const std::string name = suite_name(suite);
    for (const harness::TestDescriptor& test : suite) {
      // Captured by value, since GoogleTest calls the factory when the test runs, after this loop
      // has ended.
      const harness::RunFunction run = test.run;
      testing::RegisterTest(name.c_str(), std::string(test.name).c_str(), nullptr, nullptr,
                            __FILE__, __LINE__,
                            [run]() -> testing::Test* { return new BodyTest(run); });
    }
  }
}

bool run_gtest_peer(harness::Registry suite) {
  GTEST_FLAG_SET(filter, suite_name(suite) + ".*");
  const int status = RUN_ALL_TESTS();
  const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
  // A filter that matches nothing can still give status 0, so both counts must equal the suite's
  // size.
  return status == 0 && unit.successful_test_count() == static_cast<int>(suite.size()) &&
         unit.test_to_run_count() == static_cast<int>(suite.size());
}

}  // namespace bench
