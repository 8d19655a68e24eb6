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
#include <variant>

namespace harness::internal {

enum class NumberError { empty, not_a_number, too_large };

std::variant<std::uint64_t, NumberError> parse_whole_number(std::string_view text);

// Why a value is no whole number, for messages: `subject` followed by "is
// empty", "is too large" or "is not a whole number".
std::string number_error_text(NumberError error, std::string_view subject);

// A duration in seconds with `decimals` decimals and no unit: "0.125".
std::string seconds_text(std::chrono::nanoseconds duration, int decimals = 3);

// `count` and `singular`, with an "s" unless the count is 1: "1 test",
// "8 tests".
std::string counted(std::size_t count, std::string_view singular);

}  // namespace harness::internal
