// FatalError: what ends a unit of work that no caller can recover from — a
// failed check in a test, or an arithmetic overflow in the store.
//
// It is thrown, never returned, and caught only by whatever runs the unit of
// work (the test harness's per-test runner); everything the unit held is
// released by unwinding. It deliberately does not derive from std::exception,
// so that code catching std::exception does not swallow it by accident.
//
// When a backtrace recorder is installed (backtrace_recorder.hpp) the raiser
// records the stack at the point of failure, so the report can show where it
// came from.
#pragma once

#include <string>

#include "service/fatal/source_location.hpp"

namespace service {

class FatalError {
 public:
  FatalError(std::string message, SourceLocation location, std::string backtrace);

  // The failure text, for example "attempt to add with overflow".
  [[nodiscard]] const std::string& message() const noexcept { return message_; }
  // Where the failure was raised: path relative to the repository root.
  [[nodiscard]] const SourceLocation& location() const noexcept { return location_; }
  // The stack at the raise point as a report shows it; empty when no
  // recorder is installed or it recorded none.
  [[nodiscard]] const std::string& backtrace() const noexcept { return backtrace_; }

 private:
  std::string message_;
  SourceLocation location_;
  std::string backtrace_;
};

// Throws FatalError with `message` at `location`, with the backtrace the
// installed recorder gives (none without one).
[[noreturn]] void raise_fatal(std::string message, SourceLocation location);

// The arithmetic-overflow kind: the message reads "attempt to add with overflow".
[[noreturn]] void raise_add_overflow(SourceLocation location);

}  // namespace service
