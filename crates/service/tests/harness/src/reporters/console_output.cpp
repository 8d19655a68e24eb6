/*
 * Passes report text to a C stream through the report gate and flushes it.
 */
#include "reporters/console_output.hpp"

#include <cerrno>

#include "platform/system_error.hpp"
#include "reporters/report_gate.hpp"

namespace harness::internal {

void ConsoleOutput::write(std::string_view text) {
  if (!status_) return;
  const ReportWrite write;
  if (!write.permitted()) return;
  errno = 0;
  const bool written = std::fwrite(text.data(), 1, text.size(), stream_) == text.size();
  if (written && std::fflush(stream_) == 0) return;
  // Stdio may fail without setting errno; EIO then keeps the status an error, not number 0.
  const int code = errno != 0 ? errno : EIO;
  status_ = system_error(code);
  std::clearerr(stream_);
}

}  // namespace harness::internal
