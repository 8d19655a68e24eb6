/*
 * Joins a count and its noun, adding "s" for zero as well: "0 tests".
 */
#include "text/counted.hpp"

namespace harness::internal {

std::string counted(std::size_t count, std::string_view singular) {
  std::string text = std::to_string(count) + " " + std::string(singular);
  if (count != 1) text += 's';
  return text;
}

}  // namespace harness::internal
