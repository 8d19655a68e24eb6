#include "running/start_up/launcher_processors.hpp"

namespace harness::internal {

LauncherProcessors::LauncherProcessors() {
  if (sched_getaffinity(0, sizeof set_, &set_) == 0) count_ = CPU_COUNT(&set_);
}

bool LauncherProcessors::pin(std::size_t launcher) const {
  if (count_ < 2) return false;
  std::size_t skip = launcher % static_cast<std::size_t>(count_);
  // Counted as the CPU_ macros take a processor's number, in a std::size_t.
  constexpr std::size_t kSetSize = CPU_SETSIZE;
  for (std::size_t processor = 0; processor < kSetSize; ++processor) {
    if (!CPU_ISSET(processor, &set_)) continue;
    if (skip-- != 0) continue;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(processor, &one);
    return sched_setaffinity(0, sizeof one, &one) == 0;
  }
  return false;
}

void LauncherProcessors::release() const {
  // Failing, the test runs where its launcher does: slower, but as right.
  (void)sched_setaffinity(0, sizeof set_, &set_);
}

}  // namespace harness::internal
