// in_a_child(): work run in a child process of the test's own, for work on
// what the whole process shares (a descriptor of the standard streams, a
// gate that closes for good, a signal sent to a process group), which tests
// running on other threads would meet, or which would outlive the test.
//
// The child is a fork() of the test's process and runs only `work`, then
// ends with _exit(): no check may run there, since a failed one would throw
// into the child's copy of the harness; `work` says what it found in the
// text it returns, which the test then checks. In a process of many threads
// the child holds only the calling one, so `work` must not wait for
// anything another thread may have held at the fork: the C library's
// allocator and its streams are made safe for that, but not every lock of
// it (a time conversion, which takes the time zone's, may wait for ever).
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "service/harness/checks.hpp"

namespace test_support {

// What `work` returned in the child; "(no report)" when the child died, or
// could not send all of it.
template <class Work>
std::string in_a_child(Work work) {
  int report[2] = {-1, -1};
  CHECK_EQ(::pipe2(report, O_CLOEXEC), 0);
  const pid_t pid = ::fork();
  CHECK(pid >= 0);
  if (pid == 0) {
    ::close(report[0]);
    const std::string text = work();
    const bool sent =
        ::write(report[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::_exit(sent ? 0 : 1);
  }
  ::close(report[1]);
  std::string text;
  char buffer[256];
  for (;;) {
    const ssize_t got = ::read(report[0], buffer, sizeof buffer);
    if (got > 0) {
      text.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(report[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text : "(no report)";
}

}  // namespace test_support
