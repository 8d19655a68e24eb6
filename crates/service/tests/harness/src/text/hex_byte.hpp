// Bytes written as hexadecimal digits, as the escapes of reports and of
// invalid UTF-8 show them.
#pragma once

#include <string>
#include <string_view>

namespace harness::internal {

// The lower-case hexadecimal digit of `value` (0 to 15).
constexpr char hex_digit(unsigned value) { return "0123456789abcdef"[value & 0xF]; }

// `prefix` and the byte's two lower-case hexadecimal digits: "\x1b", "\u001b".
void append_hex_byte(std::string& out, std::string_view prefix, unsigned char byte);

}  // namespace harness::internal
