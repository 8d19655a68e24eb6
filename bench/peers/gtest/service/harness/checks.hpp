// The checks of a suite as GoogleTest assertions, so that the same test
// source builds into a GoogleTest binary: the harness benchmark's peer for a
// whole run of the eight-test executable.
#pragma once

#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>

#define CHECK(...) ASSERT_TRUE(__VA_ARGS__)
#define CHECK_EQ(actual, ...) ASSERT_EQ(actual, (__VA_ARGS__))

namespace harness::peer {

// GoogleTest has no assertion that yields a value; an absent one fails the
// test and leaves it by exception, which GoogleTest reports.
template <class Optional>
auto take_present(Optional&& value, const char* text = "expected a present value") {
  if (!value.has_value()) {
    ADD_FAILURE() << text;
    throw std::runtime_error(text);
  }
  return *std::forward<Optional>(value);
}

}  // namespace harness::peer

#define CHECK_PRESENT(optional, ...) \
  ::harness::peer::take_present((optional)__VA_OPT__(, ) __VA_ARGS__)
