#include "platform/start_signals.hpp"

#include <pthread.h>

namespace harness::internal {
namespace {

// Written once before any other thread starts, read-only after: a thread's
// start orders the write before its reads.
sigset_t start_mask;

}  // namespace

void remember_start_signals() { pthread_sigmask(SIG_SETMASK, nullptr, &start_mask); }

const sigset_t& start_signal_mask() { return start_mask; }

void block_broken_pipe_signal() {
  sigset_t broken_pipe;
  sigemptyset(&broken_pipe);
  sigaddset(&broken_pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &broken_pipe, nullptr);
}

void restore_start_signal_mask() { pthread_sigmask(SIG_SETMASK, &start_mask, nullptr); }

}  // namespace harness::internal
