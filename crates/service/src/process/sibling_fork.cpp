#include "process/sibling_fork.hpp"

#include <linux/sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace service {
namespace {

// The flags fork() clones with, and CLONE_PARENT.
constexpr std::uint64_t kFlags = CLONE_PARENT | CLONE_CHILD_SETTID | CLONE_CHILD_CLEARTID;

long clone_sibling(int* thread_id) {
  clone_args arguments{};
  arguments.flags = kFlags;
  arguments.child_tid = reinterpret_cast<std::uintptr_t>(thread_id);
  // Left 0, as clone3 requires with CLONE_PARENT: the copy takes the
  // caller's exit signal (SIGCHLD, as the caller was forked), as a child of
  // the caller's parent.
  arguments.exit_signal = 0;
  const long pid = ::syscall(SYS_clone3, &arguments, sizeof arguments);
#if defined(__x86_64__)
  // clone3 refused (an older kernel, or a filter that allows only clone):
  // clone takes the same flags, in this architecture's order of arguments.
  if (pid < 0 && errno == ENOSYS) {
    return ::syscall(SYS_clone, kFlags | SIGCHLD, nullptr, nullptr, thread_id, 0L);
  }
#endif
  return pid;
}

}  // namespace

std::optional<SiblingFork> SiblingFork::prepare() {
  SiblingFork made;
  // The C library told the kernel where it keeps the thread's id (to be
  // cleared when the thread ends); the kernel tells it back.
  if (::prctl(PR_GET_TID_ADDRESS, &made.thread_id_) != 0 || made.thread_id_ == nullptr) {
    return std::nullopt;
  }
  if (::syscall(SYS_get_robust_list, 0, &made.robust_list_, &made.robust_list_size_) != 0) {
    made.robust_list_ = nullptr;
  }
  return made;
}

pid_t SiblingFork::fork() const {
  const long pid = clone_sibling(thread_id_);
  // The kernel forgets a copy's robust list, which fork() registers again.
  if (pid == 0 && robust_list_ != nullptr) {
    ::syscall(SYS_set_robust_list, robust_list_, robust_list_size_);
  }
  return static_cast<pid_t>(pid);
}

}  // namespace service
