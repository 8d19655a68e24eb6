// The name of a test's kind, as listings and time-limit notices show it.
#pragma once

#include <string_view>

#include "harness/descriptor.hpp"

namespace harness::internal {

// "unit", "integration", "documentation" or "unspecified".
std::string_view kind_name(TestKind kind);

}  // namespace harness::internal
