#include "entry/output_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace harness::internal {
namespace {

std::string error_text(int code) { return std::strerror(code); }

// Writes the whole of `text`; false, with errno set, when a write fails.
bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// Writes `text` to `fd` and closes it: the first error's code, else 0.
int write_and_close(int fd, std::string_view text) {
  int code = write_all(fd, text) ? 0 : errno;
  if (::close(fd) != 0 && code == 0) code = errno;
  return code;
}

// Creates a new file beside `path`, named after it, this process and a count
// (in case an earlier process of the same id left one behind), and sets
// `created` to its name: its descriptor, or -1 with errno set.
int create_beside(const std::string& path, std::string& created) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    created = path + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(attempt);
    const int fd = ::open(created.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

std::variant<FileStream, std::string> open_truncated(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return error_text(errno);
  FileStream stream(::fdopen(fd, "w"), &std::fclose);
  if (!stream) {
    const int code = errno;
    ::close(fd);
    return error_text(code);
  }
  return stream;
}

std::optional<std::string> touch_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return error_text(errno);
  int code = ::futimens(fd, nullptr) == 0 ? 0 : errno;
  if (::close(fd) != 0 && code == 0) code = errno;
  if (code != 0) return error_text(code);
  return std::nullopt;
}

std::optional<std::string> remove_file(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return error_text(errno);
  return std::nullopt;
}

std::optional<std::string> append_to_file(const std::string& path, std::string_view text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) return error_text(errno);
  if (const int code = write_and_close(fd, text)) return error_text(code);
  return std::nullopt;
}

std::optional<std::string> replace_file(const std::string& path, std::string_view text) {
  std::string created;
  const int fd = create_beside(path, created);
  if (fd < 0) return error_text(errno);
  int code = write_and_close(fd, text);
  if (code == 0 && ::rename(created.c_str(), path.c_str()) != 0) code = errno;
  if (code == 0) return std::nullopt;
  ::unlink(created.c_str());
  return error_text(code);
}

}  // namespace harness::internal
