/*
 * Throws fatal errors, the overflow raiser going through the general one with a fixed message.
 */
#include "fatal/fatal_error.hpp"

#include <utility>

#include "fatal/backtrace.hpp"

namespace service {

FatalError::FatalError(std::string message, SourceLocation location, std::string backtrace)
    : message_(std::move(message)), location_(location), backtrace_(std::move(backtrace)) {}

void raise_fatal(std::string message, SourceLocation location) {
  // Captured before the throw, while the failing frames are still on the stack.
  std::string trace = capture_backtrace(backtrace_style());
  throw FatalError(std::move(message), location, std::move(trace));
}

void raise_add_overflow(SourceLocation location) {
  raise_fatal("attempt to add with overflow", location);
}

}  // namespace service
