// The kinds of test (harness/descriptor.hpp's TestKind), all of them in one
// list for whatever goes through each kind (the time limits, their
// variables), and the name each kind goes by in listings and time-limit
// notices. Constants and a pure function.
#pragma once

#include <string_view>

#include "service/harness/descriptor.hpp"

namespace harness::internal {

// Every kind, in the order of TestKind's values.
inline constexpr TestKind kTestKinds[] = {TestKind::unit, TestKind::integration,
                                          TestKind::documentation, TestKind::unspecified};

// "unit", "integration", "documentation" or "unspecified".
std::string_view kind_name(TestKind kind);

}  // namespace harness::internal
