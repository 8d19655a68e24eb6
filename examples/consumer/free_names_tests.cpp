// Tests named like functions of the C library, in a source of their own,
// each calling the function it is named after: a test's name is free.
// Entered in consumer_tests.cpp's registry with SERVICE_TEST_ENTRY_ELSEWHERE.

#include <cstdio>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <string>
#include <vector>

#include "service/harness/checks.hpp"
#include "service/harness/test_case.hpp"

namespace {

[[nodiscard]] int checked_size(const std::vector<int>& values) {
  if (values.empty()) throw std::invalid_argument("no values");
  return static_cast<int>(values.size());
}

}  // namespace

SERVICE_TEST(index) {
  const char* text = "key=value";
  const char* found = std::strchr(text, '=');
  CHECK(found != nullptr);
  CHECK_EQ(found - text, 3);
  CHECK_TEXT_EQ(found + 1, "value");
  return 0;
}

SERVICE_TEST(printf) {
  char line[16];
  const int written = std::snprintf(line, sizeof line, "%.2f", 0.1 + 0.2);
  CHECK_EQ(written, 4);
  CHECK_TEXT_EQ(line, "0.30");
  CHECK_EQ(printf("%s", ""), 0);
}

SERVICE_TEST(remove) {
  CHECK_NE(std::remove("/nonexistent/consumer/file"), 0);
  CHECK_THROWS_AS(checked_size({}), std::invalid_argument);
  CHECK_THROWS_AS(throw std::runtime_error("void"), std::runtime_error);
  CHECK_THROWS_AS(std::string().at(1), std::out_of_range);
}

SERVICE_TEST(time) {
  const std::time_t now = std::time(nullptr);
  CHECK_GT(now, 0);
  CHECK_EQ(std::difftime(now, now), 0.0);
}
