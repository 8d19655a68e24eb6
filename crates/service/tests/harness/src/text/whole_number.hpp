// Reading a whole number from a command-line value or an environment
// variable: decimal digits only, no sign, no spaces, no other characters.
#pragma once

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

}  // namespace harness::internal
