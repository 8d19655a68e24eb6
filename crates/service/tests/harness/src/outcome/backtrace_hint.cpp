/*
 * Settles which failure report in this process carries the hint, using process-wide atomics that
 * any thread may touch. Relaxed order is enough, since no other data is published through them.
 */
#include "outcome/backtrace_hint.hpp"

#include "platform/backtrace.hpp"

namespace harness::internal {
namespace {
BacktraceHintClaim process_hint;
std::atomic<bool> hint_held_back{false};
std::atomic<bool> hint_wanted{false};
}  // namespace

std::string backtrace_hint() {
  return std::string("note: set ") + kBacktraceVariable +
         "=1 in the environment to show a backtrace of the failure\n";
}

bool claim_hint_for_report() {
  if (hint_held_back.load(std::memory_order_relaxed)) {
    // Leaves process_hint unclaimed; only the fact that a report asked is kept.
    hint_wanted.store(true, std::memory_order_relaxed);
    return false;
  }
  return process_hint.claim();
}

void hold_back_backtrace_hint() { hint_held_back.store(true, std::memory_order_relaxed); }

bool backtrace_hint_held_back() { return hint_wanted.load(std::memory_order_relaxed); }

}  // namespace harness::internal
