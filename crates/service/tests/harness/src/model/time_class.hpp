// TimeClass: how a test's time stands against its kind's limits
// (model/time_limits.hpp classifies it): within them, over the warning
// limit, or over the critical one. A plain enumeration, kept apart so that a
// result can carry its class without the limits.
#pragma once

namespace harness::internal {

enum class TimeClass { within, warning, critical };

}  // namespace harness::internal
