// LauncherProcessors: keeps each launcher thread on a processor of its own,
// so that the thread it starts for a test begins on that processor.
//
// A new thread begins on a processor its starter may run on. Left free, it is
// woken on whichever processor is idle, and its starter, once the test ends,
// is woken again to join it: on a virtual machine each such wake of an idle
// processor costs tens of microseconds. With every processor busy, the new
// thread may also queue behind another test while its starter's processor,
// the one about to fall idle as the starter waits, takes nothing. Kept on the
// launcher's processor, the test begins there as soon as its launcher waits
// for it, and its end wakes the launcher there.
//
// The test's thread gives itself the process's whole set back first thing
// (release()), so the test, and every thread it starts, may run wherever the
// process may, as without a launcher.
//
// Threading: pin() and release() act on the calling thread, from any thread.
#pragma once

#include <sched.h>

#include <cstddef>

namespace harness::internal {

class LauncherProcessors {
 public:
  // Reads the set of processors this process may run on.
  LauncherProcessors();

  // Keeps the calling thread on the `launcher`th processor of the set,
  // counting round when there are more launchers than processors. False
  // when it does not: the set has one processor, or could not be read, or
  // the system refused.
  [[nodiscard]] bool pin(std::size_t launcher) const;

  // Gives the calling thread the whole set back.
  void release() const;

 private:
  cpu_set_t set_{};
  int count_ = 0;  // processors in set_; 0 when it could not be read
};

}  // namespace harness::internal
