// Escapes: how the reports and the failure texts write bytes that their
// forms cannot carry as they are. The backslash letters that the quoted
// texts of failure reports and JSON strings share, bytes as hexadecimal
// digits, and whole JSON strings and XML text made from arbitrary bytes
// (test names, failure texts, captured output), so that any output a test
// writes still gives a well-formed report.
//
// json_string and xml_text read their input as UTF-8 and put U+FFFD
// REPLACEMENT CHARACTER in place of each byte that is not part of a
// well-formed sequence. Everything here is pure and allocates only the text
// it returns or appends to.
#pragma once

#include <string>
#include <string_view>

namespace harness::internal {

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

// The lower-case hexadecimal digit of `value` (0 to 15).
constexpr char hex_digit(unsigned value) { return "0123456789abcdef"[value & 0xF]; }

// `prefix` and the byte's two lower-case hexadecimal digits: "\x1b", "\u001b".
void append_hex_byte(std::string& out, std::string_view prefix, unsigned char byte);

// A JSON string literal, quotes included: '"' and '\' escaped, control
// characters (U+0000-U+001F, U+007F) as \n, \t, ... or \u00XX, the rest as
// UTF-8.
std::string json_string(std::string_view text);

// Text for XML 1.0 content (or, with `attribute`, a double-quoted attribute
// value): markup characters as entities; tab, line feed and carriage return
// as character references where XML would otherwise normalise them away;
// characters that XML 1.0 cannot carry at all (other control characters,
// U+FFFE, U+FFFF) replaced by U+FFFD.
std::string xml_text(std::string_view text, bool attribute = false);

}  // namespace harness::internal
