// Small text forms that several reports and messages share.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "harness/descriptor.hpp"

namespace harness::internal {

// A duration in seconds with `decimals` decimals and no unit: "0.125".
std::string seconds_text(std::chrono::nanoseconds duration, int decimals = 3);

// "unit", "integration", "documentation" or "unspecified".
std::string_view kind_name(TestKind kind);

// `count` and `singular`, with an "s" unless the count is 1: "1 test",
// "8 tests".
std::string counted(std::size_t count, std::string_view singular);

// The lower-case hexadecimal digit of `value` (0 to 15).
constexpr char hex_digit(unsigned value) { return "0123456789abcdef"[value & 0xF]; }

// `prefix` and the byte's two lower-case hexadecimal digits: "\x1b", "\u001b".
void append_hex_byte(std::string& out, std::string_view prefix, unsigned char byte);

// The letter that follows a backslash for `c` in the quoted texts of failure
// reports and in JSON strings alike: '\\', `quote`, 'n', 'r' and 't'; '\0'
// for any other character. Each form adds its own further escapes.
constexpr char common_escape_letter(char c, char quote) {
  switch (c) {
    case '\\': return '\\';
    case '\n': return 'n';
    case '\r': return 'r';
    case '\t': return 't';
    default: return c == quote ? quote : '\0';
  }
}

}  // namespace harness::internal
