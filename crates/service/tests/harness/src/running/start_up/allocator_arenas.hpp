// The allocator's arenas that test threads share: one for every four tests
// that run at once, instead of one per thread.
//
// The C library's allocator gives a thread that allocates while another
// holds the arena it would use an arena of its own, up to eight per
// processor, and opening one maps and initialises a heap: for a short test
// on a thread of its own, that costs more than the test does. Capping the
// arenas makes every test thread after the first few start in an arena that
// is already open.
//
// A process-wide setting (mallopt's M_ARENA_MAX): the last call counts, for
// every thread. Call it before the test threads start; without that
// setting in the C library it does nothing.
#pragma once

#include <cstddef>

namespace harness::internal {

// Caps the arenas at one for every four of `tests_at_once` (at least one).
void share_allocator_arenas(std::size_t tests_at_once);

}  // namespace harness::internal
