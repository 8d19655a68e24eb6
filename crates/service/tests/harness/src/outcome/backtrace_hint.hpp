// The backtrace hint, in one place: the note that tells how to get a
// backtrace, and who gives it.
//
// The hint belongs to the first shown failure of a whole run that has no
// backtrace to show. In a process that runs tests on its threads, the first
// failure report to offer it carries it (claim_hint_for_report). A process
// that runs one test for a parent (child_process/test_child.hpp) holds it
// back instead: its reports never carry it, it tells its parent whether one
// would have, and the parent's run gives it to the first such failure
// through a BacktraceHintClaim of its own (verdict.hpp).
#pragma once

#include <atomic>
#include <string>

namespace harness::internal {

// "note: set SERVICE_BACKTRACE=1 in the environment to show a backtrace of
// the failure\n".
std::string backtrace_hint();

// True for the first call of all that is made on it, which then owns the hint.
class BacktraceHintClaim {
 public:
  [[nodiscard]] bool claim() { return !given_.exchange(true, std::memory_order_relaxed); }

 private:
  std::atomic<bool> given_{false};
};

// Whether a failure report that offers the hint carries it: true for the
// first in this process, unless the hint is held back.
[[nodiscard]] bool claim_hint_for_report();

// From now on, reports in this process carry no hint; backtrace_hint_held_back()
// tells whether a report since would have carried it, had it been the first.
void hold_back_backtrace_hint();
[[nodiscard]] bool backtrace_hint_held_back();

}  // namespace harness::internal
