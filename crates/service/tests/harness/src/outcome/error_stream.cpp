#include "outcome/error_stream.hpp"

#include <iostream>

#include "platform/start_signals.hpp"

namespace harness::internal {

void write_to_error_stream(std::string_view text) {
  // A closed pipe on standard error fails this write; it must not end the
  // process, as it would on a test's thread, where SIGPIPE is the test's.
  const BrokenPipeHeldBack held_back;
  std::ostream out(std::cerr.rdbuf());
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.flush();
}

}  // namespace harness::internal
