/*
 * Formats through a fixed buffer, rounding to the decimals asked for: 1.2346 s gives "1.235" with
 * three.
 */
#include "text/seconds_text.hpp"

#include <cstdio>

namespace harness::internal {

std::string seconds_text(std::chrono::nanoseconds duration, int decimals) {
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals,
                std::chrono::duration<double>(duration).count());
  return buffer;
}

}  // namespace harness::internal
