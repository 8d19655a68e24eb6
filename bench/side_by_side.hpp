// The floor of a thread per test, started as the harness's launchers start
// them: `workers` starter threads, each kept on a processor of its own,
// claim the suite's tests by an atomic counter and start each on a new
// thread named after it, on a stack the starter keeps, and join it before
// the next; the test's thread gives itself every processor back first, as
// a test's thread does. Nothing stands between one start and the next: what
// the machine gives a thread per test.
//
// The harness benchmark times run() beside the harness's run of the same
// suite; bench/trivial_threads runs it as a whole process, for the shell.
//
// Ownership: the stacks are mapped when the floor is made and unmapped when
// it goes, so that run() maps nothing. Threading: one run() at a time.
#pragma once

#include <cstddef>
#include <vector>

#include "service/harness/descriptor.hpp"

namespace bench {

class SideBySideFloor {
 public:
  // REQUIRES: workers >= 1. ok() is false when a stack could not be mapped.
  explicit SideBySideFloor(std::size_t workers);
  ~SideBySideFloor();
  SideBySideFloor(const SideBySideFloor&) = delete;
  SideBySideFloor& operator=(const SideBySideFloor&) = delete;

  [[nodiscard]] bool ok() const { return ok_; }

  // Runs `body` once per test of `suite`, each on a thread named after its
  // test; false when a thread could not be started (the rest still run).
  // REQUIRES: ok().
  [[nodiscard]] bool run(harness::Registry suite, void (*body)()) const;

 private:
  std::vector<void*> stacks_;
  bool ok_ = true;
};

}  // namespace bench
