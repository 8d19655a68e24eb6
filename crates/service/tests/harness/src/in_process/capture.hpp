// Output capture: routes what a test writes to std::cout, std::cerr and
// std::clog from its own thread into that test's buffer.
//
// CaptureRouter is installed by the runner for the whole run: it gives the
// three streams a routing buffer that writes to the calling thread's capture
// buffer when one is set, and to the original destination otherwise, so the
// main thread and threads that a test starts itself still reach the console.
// ScopedCapture sets the calling thread's buffer for its lifetime; it is
// per test, never a process-wide swap.
//
// Not captured: writes that bypass the C++ streams (printf, write(2) on the
// file descriptors), and writes from threads that a test starts itself. The
// streams' format and error state (std::hex, a failed state) stays shared
// between tests running at once.
//
// Routers nest: while one is installed, creating another changes nothing, so
// a run started from inside a test shares the routes of the run around it.
//
// REQUIRES: the outermost router is created and destroyed while no test
// thread runs.
#pragma once

#include <memory>
#include <string>

namespace harness::internal {

class CaptureRouter {
 public:
  CaptureRouter();
  ~CaptureRouter();
  CaptureRouter(const CaptureRouter&) = delete;
  CaptureRouter& operator=(const CaptureRouter&) = delete;

 private:
  struct Routes;
  std::unique_ptr<Routes> routes_;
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

class ScopedCapture {
 public:
  // Stream output of this thread goes to `buffer` until destruction.
  // REQUIRES: `buffer` outlives this guard.
  explicit ScopedCapture(std::string& buffer);
  ~ScopedCapture();
  ScopedCapture(const ScopedCapture&) = delete;
  ScopedCapture& operator=(const ScopedCapture&) = delete;

 private:
  std::string* previous_;
};

}  // namespace harness::internal
