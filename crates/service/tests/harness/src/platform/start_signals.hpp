// The signal mask the process was started with, given back to its tests,
// and the one signal the harness keeps from its own threads.
//
// A write to a pipe whose reader has gone raises SIGPIPE, whose default
// action ends the process unannounced; the harness must say instead that
// its report could not be written. It changes no signal's action for that,
// which every test and every program a test starts would inherit: it blocks
// SIGPIPE on its own threads (the main thread, which blocks it first thing,
// and the launchers, which inherit the main thread's mask), where such a
// write then fails with EPIPE. The signal stays pending on that thread,
// which never unblocks it. A test's thread begins with the mask the process
// was started with, given to it as it is created (threads the test starts
// inherit it), and a test's child process is started with it; what the
// harness writes from a test's thread (its failure report, with capture
// off) holds SIGPIPE back for that write alone (BrokenPipeHeldBack).
//
// Threading: remember_start_signals() once, on the main thread, before any
// other thread starts; then the rest on any thread.
#pragma once

#include <signal.h>

namespace harness::internal {

// Keeps the calling thread's signal mask as the one the process was
// started with. REQUIRES: called before any of the functions below.
void remember_start_signals();

// The mask remember_start_signals() kept.
const sigset_t& start_signal_mask();

// Blocks SIGPIPE on the calling thread, and on the threads it starts from
// then on.
void block_broken_pipe_signal();

// While it lives, SIGPIPE is blocked on the calling thread, so that a write
// to a pipe whose reader has gone fails with EPIPE; when it goes, a SIGPIPE
// that such a write left pending is taken back, and the thread's mask is
// put back as it was. Nothing to do on a thread that blocks SIGPIPE
// already. Made and destroyed on one thread.
class BrokenPipeHeldBack {
 public:
  BrokenPipeHeldBack();
  ~BrokenPipeHeldBack();
  BrokenPipeHeldBack(const BrokenPipeHeldBack&) = delete;
  BrokenPipeHeldBack& operator=(const BrokenPipeHeldBack&) = delete;

 private:
  sigset_t before_;
  bool blocked_here_ = false;  // blocked by this one
  bool pending_before_ = false;
};

}  // namespace harness::internal
