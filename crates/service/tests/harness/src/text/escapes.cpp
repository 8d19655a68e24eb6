/*
 * Turns arbitrary bytes into JSON strings or XML text. Both forms share one walk over the input,
 * which splits it into well-formed UTF-8 sequences and stray bytes, and differ in what they append
 * for each. Since every sequence is handed on whole, the append functions can choose an escape by
 * its first byte alone, except for the two XML noncharacters.
 */
#include "text/escapes.hpp"

#include <cstdint>

#include "text/utf8.hpp"

namespace harness::internal {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Calls `on_char(sequence)` for each well-formed UTF-8 sequence of `text`
// and `on_invalid()` for each byte that does not start one.
template <class OnChar, class OnInvalid>
void for_each_char(std::string_view text, OnChar on_char, OnInvalid on_invalid) {
  while (!text.empty()) {
    const std::size_t length = utf8_sequence_length(text);
    if (length == 0) {
      on_invalid();
      // Skips a single byte, so reading resumes at the next possible start: E2 82 41 gives two
      // replacements, then "A".
      text.remove_prefix(1);
    } else {
      on_char(text.substr(0, length));
      text.remove_prefix(length);
    }
  }
}

void append_json_char(std::string& out, std::string_view sequence) {
  const char first = sequence[0];
  char letter = common_escape_letter(first, '"');
  if (first == '\b') letter = 'b';
  if (first == '\f') letter = 'f';
  if (letter != '\0') {
    out += '\\';
    out += letter;
    return;
  }
  const auto c = static_cast<unsigned char>(first);
  // Bytes that lead a longer sequence are 0xC2 or above, so this catches only one-byte characters.
  if (c < 0x20 || c == 0x7F) {
    append_hex_byte(out, "\\u00", c);
    return;
  }
  out += sequence;
}

// U+FFFE and U+FFFF, which XML excludes like the control characters.
bool is_xml_noncharacter(std::string_view sequence) {
  return sequence == "\xEF\xBF\xBE" || sequence == "\xEF\xBF\xBF";
}

void append_xml_char(std::string& out, std::string_view sequence, bool attribute) {
  const auto c = static_cast<unsigned char>(sequence[0]);
  switch (c) {
    case '&': out += "&amp;"; return;
    case '<': out += "&lt;"; return;
    case '>': out += "&gt;"; return;
    case '"': out += attribute ? "&quot;" : "\""; return;
    // Escaped in content too, because an XML parser turns a bare carriage return into a line feed.
    case '\r': out += "&#13;"; return;
    case '\t': out += attribute ? "&#9;" : "\t"; return;
    case '\n': out += attribute ? "&#10;" : "\n"; return;
    default: break;
  }
  if (c < 0x20 || c == 0x7F || is_xml_noncharacter(sequence)) {
    out += kReplacement;
    return;
  }
  out += sequence;
}

}  // namespace

void append_hex_byte(std::string& out, std::string_view prefix, unsigned char byte) {
  out += prefix;
  // hex_digit() masks its argument to four bits, so the low half needs no mask: 0x1B gives "1",
  // then "b".
  out += hex_digit(byte >> 4);
  out += hex_digit(byte);
}

std::string json_string(std::string_view text) {
  std::string out = "\"";
  // Room for the text and its two quotes; escapes may make the string grow further.
  out.reserve(text.size() + 2);
  for_each_char(
      text, [&](std::string_view sequence) { append_json_char(out, sequence); },
      [&] { out += "\\ufffd"; });
  out += '"';
  return out;
}

std::string xml_text(std::string_view text, bool attribute) {
  std::string out;
  out.reserve(text.size());
  for_each_char(
      text, [&](std::string_view sequence) { append_xml_char(out, sequence, attribute); },
      [&] { out += kReplacement; });
  return out;
}

}  // namespace harness::internal
