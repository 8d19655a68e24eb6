#include "process/output_pipes.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace service {
namespace {

// Moves `fd` above `floor` unless it is there already. Only a process that
// left low descriptors free gets pipes down there.
int raise_above(FileDescriptor& fd, int floor) {
  if (fd.get() > floor) return 0;
  const int moved = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, floor + 1);
  if (moved < 0) return errno;
  fd = FileDescriptor(moved);
  return 0;
}

}  // namespace

std::variant<OutputPipes, int> make_output_pipes(int count, int floor) {
  OutputPipes pipes;
  pipes.reading.reserve(static_cast<std::size_t>(count));
  pipes.writing.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return errno;
    pipes.writing.emplace_back(ends[1]);
    pipes.reading.emplace_back(above_standard_streams(ends[0]));
    if (!pipes.reading.back().open()) return errno;
    if (const int error = raise_above(pipes.writing.back(), floor); error != 0) return error;
    ::fcntl(pipes.reading.back().get(), F_SETFL, O_NONBLOCK);
  }
  return pipes;
}

}  // namespace service
