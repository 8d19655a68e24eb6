/*
 * Builds and throws fatal errors; the overflow raiser only fixes the message and passes its
 * caller's location through.
 */
#include "service/fatal/fatal_error.hpp"

#include <utility>

#include "service/fatal/backtrace_recorder.hpp"

namespace service {

FatalError::FatalError(std::string message, SourceLocation location, std::string backtrace)
    : message_(std::move(message)), location_(location), backtrace_(std::move(backtrace)) {}

void raise_fatal(std::string message, SourceLocation location) {
  const BacktraceRecorder record_stack = installed_backtrace_recorder();
  // Recorded before the throw, since unwinding would discard the frames that led here.
  std::string trace = record_stack != nullptr ? record_stack() : std::string();
  throw FatalError(std::move(message), location, std::move(trace));
}

void raise_add_overflow(SourceLocation location) {
  raise_fatal("attempt to add with overflow", location);
}

}  // namespace service
