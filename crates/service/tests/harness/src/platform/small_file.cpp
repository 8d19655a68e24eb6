/*
 * Collects a file's bytes in chunks of up to 4096 until a short read, end of file or an error.
 */
#include "platform/small_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "process/file_descriptor.hpp"

namespace harness::internal {

std::optional<std::string> read_small_file(const std::string& path) {
  const service::FileDescriptor file(
      service::above_standard_streams(::open(path.c_str(), O_RDONLY | O_CLOEXEC)));
  if (!file.open()) return std::nullopt;
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
    if (got > 0) {
      text.append(buffer, static_cast<std::size_t>(got));
      // A file of exactly 4096 bytes fills the buffer, so a second read, returning 0, ends the
      // loop.
      if (static_cast<std::size_t>(got) < sizeof buffer) return text;
    } else if (got == 0) {
      return text;
    } else if (errno != EINTR) {
      // Drops any text already gathered; an interrupted read loops and tries again instead.
      return std::nullopt;
    }
  }
}

}  // namespace harness::internal
