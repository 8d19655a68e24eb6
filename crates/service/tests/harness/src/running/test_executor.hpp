// TestExecutor: how the runner has a test run. The runner decides which test
// runs when and reports; an executor starts one test so that it runs on its
// own, and later waits for its end and reports what became of it.
//
// start() and RunningTest::wait() are called from one of the runner's
// threads (a launcher, or the main thread when tests run one at a time or it
// starts them all itself); an executor must allow several tests to run at
// once, started and waited for from one thread or from several.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "outcome/test_end.hpp"
#include "service/harness/descriptor.hpp"
#include "text/result.hpp"

namespace harness::internal {

// A test on its way, from start() until wait() has returned.
class RunningTest {
 public:
  virtual ~RunningTest() = default;
  // Blocks until the test has ended and everything it held is released, and
  // returns what became of it. The verdict is not made here: the runner
  // makes it from these facts (outcome/verdict.hpp). Call once.
  virtual TestEnd wait() = 0;
};

// What start() gives: the test on its way, or the error that says why it
// could not get going, with the system's reason ("could not start the test's
// thread: Resource temporarily unavailable"). The runner may try again once
// other tests have ended and freed what they held.
using Started = Result<std::unique_ptr<RunningTest>>;

class TestExecutor {
 public:
  virtual ~TestExecutor() = default;
  virtual Started start(const TestDescriptor& test) = 0;
  // Whether start_telling_end() can be called.
  [[nodiscard]] virtual bool tells_end() const { return false; }
  // Starts `test` as start() does, and calls `ended` from the test's own
  // thread as the last thing done for it: once called, RunningTest::wait()
  // returns without waiting long. REQUIRES: tells_end().
  virtual Started start_telling_end(const TestDescriptor& test,
                                    const std::function<void()>& /*ended*/) {
    return start(test);
  }
  // Called by each launcher thread once, before it starts its first test,
  // with the launcher's number (0 up to the worker count): the executor may
  // prepare the thread to start tests. May do nothing.
  virtual void prepare_launcher(std::size_t /*launcher*/) {}
  // Takes back the captured output of a finished test that nothing will
  // show, so that its room can serve a later test. Called from the main
  // thread; may do nothing.
  virtual void reuse_output_buffer(std::string&& /*buffer*/) {}
};

}  // namespace harness::internal
