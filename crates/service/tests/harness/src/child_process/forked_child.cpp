#include "child_process/forked_child.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "child_process/test_child.hpp"
#include "platform/descriptor_range.hpp"
#include "service/harness/test_main.hpp"

namespace harness::internal {
namespace {

// `fd` moved above kRecordFd when it lies on a descriptor the child is
// about to put something else on. A server started with a standard stream
// closed receives descriptors down there.
int above_the_childs_own(int fd) {
  if (fd < 0 || fd > kRecordFd) return fd;
  return ::fcntl(fd, F_DUPFD_CLOEXEC, kRecordFd + 1);
}

}  // namespace

void run_forked_test_child(const TestDescriptor& test, ForkedChildDescriptors given,
                           const ParentOfChild& parent) {
  const int null_device = above_the_childs_own(given.null_device);
  const int output = above_the_childs_own(given.output);
  const int record = above_the_childs_own(given.record);
  const bool set_up =
      null_device >= 0 && record >= 0 && (given.output < 0 || output >= 0) &&
      ::dup2(null_device, STDIN_FILENO) >= 0 &&
      (output < 0 || (::dup2(output, STDOUT_FILENO) >= 0 && ::dup2(output, STDERR_FILENO) >= 0)) &&
      ::dup2(record, kRecordFd) >= 0;
  // Without its descriptors the child must not run the test, nor write on
  // whatever the server left on their numbers: its parent sees it end
  // before its test did.
  if (!set_up) ::_exit(kExitFailure);
  close_descriptor_range(kRecordFd + 1, ~0U);
  // As main's return would: static objects destroyed, streams flushed.
  std::exit(run_as_test_child(test, parent));
}

}  // namespace harness::internal
