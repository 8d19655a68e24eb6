// The floor of bench/trivial_tests run whole: a program that runs the same
// 2,000 trivial bodies on named threads started side by side on reused
// stacks (side_by_side.hpp), one starter per processor, and nothing else.
// What a run of trivial_tests costs over this is what the harness adds.
#include "harness_suites.hpp"
#include "platform/processor_count.hpp"
#include "side_by_side.hpp"

int main() {
  const bench::SideBySideFloor floor(harness::internal::available_parallelism());
  return floor.ok() && floor.run(bench::trivial_suite(), &bench::trivial_body) ? 0 : 1;
}
