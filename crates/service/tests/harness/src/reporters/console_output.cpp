/*
 * Turns a short write or a failed flush into a kept message, which then stops later writes.
 */
#include "reporters/console_output.hpp"

#include <cerrno>
#include <cstring>

#include "reporters/report_gate.hpp"

namespace harness::internal {

void ConsoleOutput::write(std::string_view text) {
  if (error_) return;
  const ReportWrite write;
  if (!write.permitted()) return;
  // Cleared first, so that a failure that sets no errno becomes EIO and not some earlier error.
  errno = 0;
  const bool written = std::fwrite(text.data(), 1, text.size(), stream_) == text.size();
  if (written && std::fflush(stream_) == 0) return;
  const int code = errno != 0 ? errno : EIO;
  error_ = std::string(std::strerror(code));
  std::clearerr(stream_);
}

}  // namespace harness::internal
