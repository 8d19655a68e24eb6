/*
 * Caps malloc's arenas through mallopt where the C library offers that setting.
 */
#include "running/start_up/allocator_arenas.hpp"

#include <malloc.h>

#include <algorithm>

namespace harness::internal {

void share_allocator_arenas(std::size_t tests_at_once) {
#ifdef M_ARENA_MAX
  constexpr std::size_t kTestsPerArena = 4;
  const std::size_t at_once = std::max<std::size_t>(1, tests_at_once);
  // Rounds up: 9 tests give (9 + 3) / 4 = 3 arenas.
  mallopt(M_ARENA_MAX, static_cast<int>((at_once + kTestsPerArena - 1) / kTestsPerArena));
#else
  (void)tests_at_once;
#endif
}

}  // namespace harness::internal
