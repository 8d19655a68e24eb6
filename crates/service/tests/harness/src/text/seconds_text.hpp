// A duration as the reports show it: seconds, without a unit.
#pragma once

#include <chrono>
#include <string>

namespace harness::internal {

// A duration in seconds with `decimals` decimals and no unit: "0.125".
std::string seconds_text(std::chrono::nanoseconds duration, int decimals = 3);

}  // namespace harness::internal
