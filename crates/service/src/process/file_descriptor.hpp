// FileDescriptor: one open file descriptor, owned and closed when it goes;
// and above_standard_streams(), which keeps a descriptor of one's own off
// standard input, output and error.
//
// Moving hands the descriptor on and leaves the source closed. Not
// thread-safe: one owner at a time.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace service {

// `fd` itself when it lies above standard error; else a close-on-exec copy
// of it on the lowest free descriptor above, with `fd` closed. A process
// started with 0, 1 or 2 closed gets them back from its first open() or
// pipe(), and what it then writes to standard output, or a child it starts
// reads as standard input, would be that file. -1 for -1; -1 with errno
// set, and `fd` closed, when no descriptor is left above.
inline int above_standard_streams(int fd) {
  if (fd < 0 || fd > STDERR_FILENO) return fd;
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  const int error = errno;
  ::close(fd);
  errno = error;
  return moved;
}

class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
      close();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() { close(); }

  // -1 when closed.
  [[nodiscard]] int get() const { return fd_; }
  [[nodiscard]] bool open() const { return fd_ >= 0; }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  // Hands the descriptor over, to be closed by the caller, who then sees
  // what closing it says; this one is closed from here on.
  [[nodiscard]] int release() { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
};

}  // namespace service
