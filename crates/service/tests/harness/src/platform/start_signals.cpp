#include "platform/start_signals.hpp"

#include <pthread.h>
#include <time.h>

namespace harness::internal {
namespace {

// Written once before any other thread starts, read-only after: a thread's
// start orders the write before its reads.
sigset_t start_mask;

sigset_t broken_pipe() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  return set;
}

}  // namespace

void remember_start_signals() { pthread_sigmask(SIG_SETMASK, nullptr, &start_mask); }

const sigset_t& start_signal_mask() { return start_mask; }

void block_broken_pipe_signal() {
  const sigset_t set = broken_pipe();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

BrokenPipeHeldBack::BrokenPipeHeldBack() {
  const sigset_t set = broken_pipe();
  pthread_sigmask(SIG_BLOCK, &set, &before_);
  blocked_here_ = sigismember(&before_, SIGPIPE) == 0;
  sigset_t pending;
  pending_before_ = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
}

BrokenPipeHeldBack::~BrokenPipeHeldBack() {
  if (!blocked_here_) return;
  // Only what a write made meanwhile is taken: a SIGPIPE that was pending
  // already is someone else's, and comes as it would have.
  sigset_t pending;
  if (!pending_before_ && sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1) {
    const sigset_t set = broken_pipe();
    const timespec now{0, 0};
    sigtimedwait(&set, nullptr, &now);
  }
  pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}

}  // namespace harness::internal
