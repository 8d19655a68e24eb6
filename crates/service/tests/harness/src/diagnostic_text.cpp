/*
 * Renders text or a single character as a quoted literal, passing each byte through append_escaped
 * with the surrounding quote as the one to escape.
 */
#include "harness/diagnostic_text.hpp"

#include "harness/internal/text_forms.hpp"

namespace harness {
namespace {

void append_escaped(std::string& out, char c, char quote) {
  // NUL is handled first because a '\0' letter means that no short escape exists.
  const char letter = c == '\0' ? '0' : internal::common_escape_letter(c, quote);
  if (letter != '\0') {
    out += '\\';
    out += letter;
    return;
  }
  // Unsigned, so that bytes from 0x80 up are not negative and pass through unchanged.
  const auto byte = static_cast<unsigned char>(c);
  if (byte < 0x20 || byte == 0x7f) {
    internal::append_hex_byte(out, "\\x", byte);
    return;
  }
  out += c;
}

}  // namespace

std::string quoted_text(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (const char c : text) append_escaped(out, c, '"');
  out += '"';
  return out;
}

std::string quoted_char(char c) {
  std::string out = "'";
  append_escaped(out, c, '\'');
  return out + "'";
}

}  // namespace harness
