/*
 * Builds the short strings that reports and messages share: durations through snprintf, kind names
 * from fixed literals, counts with a plural ending, and bytes as two digits from hex_digit.
 */
#include "text/text_forms.hpp"

#include <cstdio>

namespace harness::internal {

std::string seconds_text(std::chrono::nanoseconds duration, int decimals) {
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals,
                std::chrono::duration<double>(duration).count());
  return buffer;
}

std::string_view kind_name(TestKind kind) {
  switch (kind) {
    case TestKind::unit: return "unit";
    case TestKind::integration: return "integration";
    case TestKind::documentation: return "documentation";
    // Shares the return below with any value outside the enumeration.
    case TestKind::unspecified: break;
  }
  return "unspecified";
}

std::string counted(std::size_t count, std::string_view singular) {
  std::string text = std::to_string(count) + " " + std::string(singular);
  if (count != 1) text += 's';
  return text;
}

void append_hex_byte(std::string& out, std::string_view prefix, unsigned char byte) {
  out += prefix;
  // The high digit goes first: 0x1b gives '1', then 'b'.
  out += hex_digit(byte >> 4);
  out += hex_digit(byte);
}

}  // namespace harness::internal
