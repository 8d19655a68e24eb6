/*
 * Draws a seeded permutation of indexes and applies it to the selected tests. The order depends on
 * the exact sequence of draws, so a change to the mixing, the rejection or the loop direction
 * gives recorded seeds a different order.
 */
#include "command_line/shuffle.hpp"

#include <chrono>
#include <numeric>
#include <random>
#include <utility>

namespace harness::internal {

std::uint64_t SplitMix64::next() {
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// For a bound of 6 the threshold is 4: draws 0 to 3 are thrown away and the rest divide evenly
// among the six results. Fewer than half of the draws are ever rejected.
std::uint64_t SplitMix64::below(std::uint64_t bound) {
  // Draws under `threshold` (2^64 mod bound) would favour the low results.
  const std::uint64_t threshold = (0 - bound) % bound;
  for (;;) {
    const std::uint64_t draw = next();
    if (draw >= threshold) return draw % bound;
  }
}

std::vector<std::size_t> shuffled_order(std::size_t count, std::uint64_t seed) {
  std::vector<std::size_t> order(count);
  std::iota(order.begin(), order.end(), std::size_t{0});
  SplitMix64 generator(seed);
  // Stops at 2, so a count of 0 or 1 draws nothing.
  for (std::size_t i = count; i > 1; --i) {
    const std::size_t j = generator.below(i);  // below i, so it fits
    std::swap(order[i - 1], order[j]);
  }
  return order;
}

void shuffle_selection(Selection& selection, std::uint64_t seed) {
  const std::vector<std::size_t> order = shuffled_order(selection.tests.size(), seed);
  std::vector<SelectedTest> shuffled;
  shuffled.reserve(order.size());
  for (const std::size_t index : order) shuffled.push_back(selection.tests[index]);
  selection.tests = std::move(shuffled);
  selection.shuffle_seed = seed;
}

std::uint64_t draw_seed() {
  std::uint64_t entropy =
      static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
  try {
    std::random_device device;
    entropy ^= (std::uint64_t{device()} << 32) | device();
  } catch (const std::exception&) {
    // No entropy source: the clock alone still varies between runs.
  }
  // Mixed once more so that close clock values give unrelated seeds.
  return SplitMix64(entropy).next();
}

}  // namespace harness::internal
