/*
 * Turns values into the text that reports show. Strings and characters are quoted and escaped byte
 * by byte, numbers and addresses go through std::to_chars into small stack buffers, and
 * streamed_text lets a callback write a value it knows only as an untyped pointer.
 */
#include "service/harness/diagnostic_text.hpp"

#include <charconv>
#include <sstream>

#include "text/escapes.hpp"

namespace harness {
namespace {

void append_escaped(std::string& out, char c, char quote) {
  // A result of '\0' means that the character has no letter escape, so the null character itself
  // can't be left to that test and gets its '0' here.
  const char letter = c == '\0' ? '0' : internal::common_escape_letter(c, quote);
  if (letter != '\0') {
    out += '\\';
    out += letter;
    return;
  }
  // Plain char may be signed, and a byte such as 0xC3 would then be negative and count as below
  // 0x20. Bytes from 0x80 up are written as they are, which keeps UTF-8 text readable.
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
  // Room for the text and its two quotes; escapes make the string grow further.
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

namespace detail {

std::string integer_text(long long value) {
  // A 64-bit number takes at most 20 characters, sign included, so to_chars has room enough and
  // its error code is not consulted.
  char buffer[24];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  return std::string(buffer, end);
}

std::string integer_text(unsigned long long value) {
  char buffer[24];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  return std::string(buffer, end);
}

namespace {

// to_chars without a precision writes the shortest text that reads back as
// `value` in its own type, and spells the infinities and NaNs as we do.
template <class Floating>
std::string shortest_text(Floating value) {
  char buffer[64];  // the longest, a long double's, takes under 30
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  return std::string(buffer, end);
}

}  // namespace

std::string floating_text(float value) { return shortest_text(value); }
std::string floating_text(double value) { return shortest_text(value); }
std::string floating_text(long double value) { return shortest_text(value); }

// 255 becomes 0xff, and zero reads nullptr rather than 0x0.
std::string pointer_text(std::uintptr_t address) {
  if (address == 0) return "nullptr";
  char buffer[24];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, address, 16).ptr;
  return "0x" + std::string(buffer, end);
}

std::string streamed_text(const void* value, void (*write)(std::ostream&, const void*)) {
  std::ostringstream out;
  write(out, value);
  return out.str();
}

}  // namespace detail

}  // namespace harness
