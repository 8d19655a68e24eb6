// Shuffled run order: a permutation of the selected tests drawn from a seed,
// the same for the same seed on every platform and standard library.
//
// That is why the generator (splitmix64) and the bounded draw are written out
// here rather than taken from <random>: the standard fixes the engines'
// output but not what std::shuffle or the distributions make of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/selection.hpp"

namespace harness::internal {

// The splitmix64 generator: 64 bits of state, one addition and a mix per draw.
class SplitMix64 {
 public:
  explicit SplitMix64(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next();
  // Uniform in [0, bound), without modulo bias. REQUIRES: bound > 0.
  std::uint64_t below(std::uint64_t bound);

 private:
  std::uint64_t state_;
};

// The order 0..count-1 after a Fisher-Yates shuffle seeded with `seed`.
std::vector<std::size_t> shuffled_order(std::size_t count, std::uint64_t seed);

// Reorders the selected tests by shuffled_order and records the seed, so
// that the report can tell how to repeat the order.
void shuffle_selection(Selection& selection, std::uint64_t seed);

// A seed for a run that asked for a shuffle without giving one: differs from
// run to run.
std::uint64_t draw_seed();

}  // namespace harness::internal
