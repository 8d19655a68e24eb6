// The processors this process may use, which is how many tests may run at
// once by default: the smaller of its CPU affinity and its cgroup CPU quota
// (v2 cpu.max or v1 cfs quota, rounded up), and 1 when neither can be read.
// Read afresh on each call; safe on any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace harness::internal {

std::size_t available_parallelism();

namespace detail {
// The number of CPUs that a cgroup v2 `cpu.max` line grants ("max 100000"
// grants no limit: absent), rounded up. Absent for malformed text.
std::optional<std::size_t> cpus_from_cpu_max(std::string_view text);
// The same for cgroup v1's quota and period files.
std::optional<std::size_t> cpus_from_cfs(std::string_view quota, std::string_view period);
}  // namespace detail

}  // namespace harness::internal
