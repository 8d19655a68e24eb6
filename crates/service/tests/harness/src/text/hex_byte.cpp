/*
 * Appends the prefix, then the high four bits before the low four.
 */
#include "text/hex_byte.hpp"

namespace harness::internal {

void append_hex_byte(std::string& out, std::string_view prefix, unsigned char byte) {
  out += prefix;
  out += hex_digit(byte >> 4);
  out += hex_digit(byte);
}

}  // namespace harness::internal
