// The checks as plain code: what a test file costs to compile with no
// harness around it. Used only to measure the harness's compile-time share.
#pragma once

#include <cstdlib>

#define CHECK(...)                    \
  do {                                \
    if (!(__VA_ARGS__)) std::abort(); \
  } while (false)
#define CHECK_EQ(actual, ...)                       \
  do {                                              \
    if (!((actual) == (__VA_ARGS__))) std::abort(); \
  } while (false)
#define CHECK_PRESENT(optional, ...) (*(optional))
