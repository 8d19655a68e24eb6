#include "running/start_up/launcher_processors.hpp"

namespace harness::internal {

LauncherProcessors::LauncherProcessors() {
  if (sched_getaffinity(0, sizeof set_, &set_) == 0) count_ = CPU_COUNT(&set_);
}

bool LauncherProcessors::pin(std::size_t launcher) const {
  if (count_ < 2) return false;
  std::size_t skip = launcher % static_cast<std::size_t>(count_);
  for (int processor = 0; processor < CPU_SETSIZE; ++processor) {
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
