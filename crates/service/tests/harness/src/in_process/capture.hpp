// Output capture in a process that runs tests on threads: what a test, and
// every thread it starts, writes to standard output or standard error goes
// into the test's output (test_context.hpp) while the test runs.
//
// The routes are laid once, as the process starts, before any static object
// of the program is made (so before any thread the program starts), and are
// never taken away:
//
//   C stdio     stdout and stderr are streams of the harness's own on
//               descriptors 1 and 2 (fileno() gives 1 and 2, isatty() on it
//               answers as before), buffered as the C library would buffer
//               them: stdout by lines on a terminal and fully elsewhere,
//               stderr not at all
//   C++ streams std::cout, std::cerr and std::clog write through buffers
//               that pass what is not captured on to those two streams, so
//               C and C++ output share one buffer and keep their order
//   calls       write(), writev(), dprintf() and vdprintf() on 1 and 2, and
//               the most common stdio calls on the two streams, are defined
//               in front of the C library's (captured_calls.hpp): from a
//               capturing thread they append without taking a stream's lock
//   wide        wide-character output on stdout and stderr (wprintf and its
//               kin), which the two streams cannot take, reaches the
//               console through streams of its own, never captured
//
// Each route appends to the calling thread's captured output when it has
// one and writes to the console otherwise. With capture off nothing has
// one, and every byte goes where and when it went without the harness.
// With capture on, a run makes stdout unbuffered before its first test, so
// that each stdio call reaches the route on the thread that made it, and
// buffered again after its last.
//
// Not captured in process: a raw system call (syscall(SYS_write, ...)), a
// copy of the `stdout` pointer taken before the process started, a stream
// the program sets on another buffer or file (std::ios::sync_with_stdio
// (false), setvbuf on stdout, freopen), and a forked child's output, which
// goes to its own descriptors. The C++ streams' format and error state
// (std::hex, a failed state) is shared between tests running at once.
//
// Threading: the routes are read by every thread without locks; each
// thread's captured output is its own test's (test_context.hpp).
#pragma once

#include <memory>

namespace harness::internal {

// While one exists, stdout is unbuffered, if it is still the harness's own
// stream: for a run with capture on, from before its first test to after
// its last. The first made (of those that exist at once) unbuffers it, and
// the last gone puts back the buffering it had, so that what the process
// writes after the run is buffered as before.
// REQUIRES: made and destroyed while no test of the run is running.
class UnbufferedStandardOutput {
 public:
  UnbufferedStandardOutput() noexcept;
  ~UnbufferedStandardOutput();
  UnbufferedStandardOutput(const UnbufferedStandardOutput&) = delete;
  UnbufferedStandardOutput& operator=(const UnbufferedStandardOutput&) = delete;
};

// Puts the format state and error state of std::cout, std::cerr and
// std::clog back as they were when it was made. The streams are shared by
// every test, so this is only sound while one test runs at a time.
class StreamStateRestorer {
 public:
  StreamStateRestorer();
  ~StreamStateRestorer();
  StreamStateRestorer(const StreamStateRestorer&) = delete;
  StreamStateRestorer& operator=(const StreamStateRestorer&) = delete;

 private:
  struct Saved;
  std::unique_ptr<Saved> saved_;
};

}  // namespace harness::internal
