// The system's own words for what it refused: an Error whose message is the
// C library's description of an error number ("Resource temporarily
// unavailable"), as every room reports a failed call. Safe on any thread:
// strerror's texts for known numbers are constants of the C library.
#pragma once

#include <cstring>

#include "text/result.hpp"

namespace harness::internal {

inline Error system_error(int error_number) { return Error{std::strerror(error_number)}; }

}  // namespace harness::internal
