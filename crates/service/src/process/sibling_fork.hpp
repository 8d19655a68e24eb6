// SiblingFork: a copy of the calling process, made as fork() makes one, whose
// parent is the caller's own parent rather than the caller.
//
// A process that makes processes for its parent (a fork server) makes them
// with it, and its parent then owns them as it owns the children it spawns:
// it alone reaps them, so their process ids stay theirs until it has, and
// it signals and watches them without a race (Process::adopt). The copy
// starts as a child of fork() does: on the same stack, returning 0, with the
// caller's memory, descriptors, signal mask and actions; its own thread id
// is where the C library keeps it (the kernel writes it there, as for
// fork()), and its robust-mutex list is registered again. The C library's
// fork handlers do not run, neither here nor in the copy: with one thread
// and no lock held there is nothing for them to make safe, which is why the
// caller must be so.
//
// Linux only (CLONE_PARENT); prepare() tells whether the system gives what
// it needs.
//
// Threading: REQUIRES that the calling process has one thread, holding no
// lock of the C library's (no allocation, stdio or loader call in
// progress), as a process idle in a blocking read is.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>

namespace service {

class SiblingFork {
 public:
  // What copies of the calling thread need to start as fork() starts them;
  // absent when the system does not say where the C library keeps the
  // thread's id (a kernel without PR_GET_TID_ADDRESS).
  static std::optional<SiblingFork> prepare();

  // As fork(): the copy's process id here, 0 in the copy; -1 with errno set
  // when none was made (EAGAIN under the process limit, ENOMEM). REQUIRES:
  // called on the thread prepare() was called on.
  [[nodiscard]] pid_t fork() const;

 private:
  SiblingFork() = default;

  int* thread_id_ = nullptr;
  void* robust_list_ = nullptr;
  std::size_t robust_list_size_ = 0;
};

}  // namespace service
