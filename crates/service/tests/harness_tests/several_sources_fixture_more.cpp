// Tests of several_sources_fixture_tests.cpp's registry defined in a source
// of their own, each named like a function of the C library that its body
// calls.

#include <cstdio>
#include <cstring>
#include <ctime>

#include "service/harness/checks.hpp"
#include "service/harness/test_case.hpp"

SERVICE_TEST(index) {
  const char* text = "a=b";
  CHECK_EQ(std::strchr(text, '=') - text, 1);
  return 0;
}

SERVICE_TEST(printf) {
  CHECK_EQ(printf("%s", ""), 0);
  char line[16];
  std::snprintf(line, sizeof line, "%s", "printed");
  CHECK_TEXT_EQ(line, "not printed");
}

SERVICE_TEST(remove) { CHECK_EQ(std::remove("no such file, ever"), 0); }

SERVICE_TEST(time) {
  const std::time_t now = std::time(nullptr);
  CHECK_GT(now, 0);
  CHECK_EQ(std::difftime(now, now), 0.5);
}
