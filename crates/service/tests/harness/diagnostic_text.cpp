/*
 * Writes strings and single characters as quoted literals with control characters made visible;
 * both forms share one escaping helper, which is told the quote around the text.
 */
#include "harness/diagnostic_text.hpp"

namespace harness {
namespace {

void append_escaped(std::string& out, char c, char quote) {
  switch (c) {
    case '\\': out += "\\\\"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    case '\0': out += "\\0"; return;
    default: break;
  }
  // Just the surrounding quote is escaped, so an apostrophe stays bare in quoted_text.
  if (c == quote) {
    out += '\\';
    out += c;
    return;
  }
  // As a signed char, 0xc3 would be negative and pass for a control character; unsigned, bytes
  // from 0x80 up are copied unchanged.
  const auto byte = static_cast<unsigned char>(c);
  if (byte < 0x20 || byte == 0x7f) {
    constexpr char kHex[] = "0123456789abcdef";
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0xf];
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
