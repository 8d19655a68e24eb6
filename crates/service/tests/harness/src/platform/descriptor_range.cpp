/*
 * Closes descriptors by number, with one close_range call where that works and one close per
 * number otherwise; sparing a descriptor means closing the ranges on either side of it.
 */
#include "platform/descriptor_range.hpp"

#include <unistd.h>

#include <algorithm>

namespace harness::internal {

void close_descriptor_range(unsigned first, unsigned last) {
  if (first > last || ::close_range(first, last, 0) == 0) return;
  // A kernel without close_range (before 5.9): one by one, up to the limit.
  const long limit = ::sysconf(_SC_OPEN_MAX);
  const unsigned end = std::min(last, static_cast<unsigned>(limit > 0 ? limit - 1 : 1023));
  for (unsigned fd = first; fd <= end; ++fd) ::close(static_cast<int>(fd));
}

void close_descriptors_but(int kept) {
  const auto first = static_cast<unsigned>(STDERR_FILENO + 1);
  const auto keep = static_cast<unsigned>(kept);
  // With 7 kept this closes 3 to 6, then 8 upward; with 3 kept there is nothing below it to close.
  if (keep > first) close_descriptor_range(first, keep - 1);
  close_descriptor_range(std::max(first, keep + 1), ~0U);
}

}  // namespace harness::internal
