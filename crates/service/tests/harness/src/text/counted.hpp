// A count and its noun, in the singular or the plural as the count asks.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace harness::internal {

// `count` and `singular`, with an "s" unless the count is 1: "1 test",
// "8 tests".
std::string counted(std::size_t count, std::string_view singular);

}  // namespace harness::internal
