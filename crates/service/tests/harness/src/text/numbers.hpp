// Numbers in text, both ways: reading a whole number from a command-line
// value or an environment variable (decimal digits only, no sign, no
// spaces, no other characters), and writing the durations and counts that
// reports show. Pure functions; none keeps state.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/result.hpp"

namespace harness::internal {

// The whole number in `text`; otherwise the error that says why it is none,
// naming the value as `subject`: "SUBJECT is empty", "SUBJECT is too large"
// (above 2^64 - 1) or "SUBJECT is not a whole number".
Result<std::uint64_t> parse_whole_number(std::string_view text,
                                         std::string_view subject = "the value");

// A duration in seconds with `decimals` decimals and no unit: "0.125".
std::string seconds_text(std::chrono::nanoseconds duration, int decimals = 3);

// `count` and `singular`, with an "s" unless the count is 1: "1 test",
// "8 tests".
std::string counted(std::size_t count, std::string_view singular);

}  // namespace harness::internal
