/*
 * Derives a CPU count from the scheduler's affinity mask and from cgroup quotas, and takes the
 * smaller. For the quotas it finds the process's path in /proc/self/cgroup, once for the v2
 * hierarchy and once for the v1 cpu controller, and reads the limits under /sys/fs/cgroup from
 * that directory up to the root, since an ancestor's quota binds its descendants too. An absent
 * value means that a source sets no limit or could not be read, and leaves the decision to the
 * others.
 */
#include "platform/processor_count.hpp"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <string>

#include "platform/small_file.hpp"

namespace harness::internal {
namespace {

// The whole text must be one number once trailing newlines and spaces are gone: "100000\n" parses,
// while "max", "12x", an empty text and a value too large for long long are absent.
std::optional<long long> parse_integer(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Calls `visit` with each piece of `text` between `separator`s.
template <class Visit>
void for_each_piece(std::string_view text, char separator, Visit visit) {
  // Empty text gives no visit, and a separator at the very end adds no empty piece: "a\nb\n"
  // visits "a" and "b".
  while (!text.empty()) {
    const auto end = text.find(separator);
    visit(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

std::optional<std::size_t> affinity_cpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return std::nullopt;
  const int count = CPU_COUNT(&set);
  return count > 0 ? std::optional<std::size_t>(static_cast<std::size_t>(count)) : std::nullopt;
}

// The process's cgroup path for the v2 hierarchy ("0::/path") or for the v1
// cpu controller ("N:...cpu...:/path").
std::optional<std::string> cgroup_path(std::string_view self_cgroup, bool v2) {
  std::optional<std::string> found;
  for_each_piece(self_cgroup, '\n', [&](std::string_view line) {
    const auto first = line.find(':');
    const auto second = line.find(':', first + 1);
    // The visitor cannot stop the loop, so once a line has matched, the later ones are passed over
    // here.
    if (found || first == std::string_view::npos || second == std::string_view::npos) return;
    const std::string_view controllers = line.substr(first + 1, second - first - 1);
    const bool is_v2 = line.substr(0, first) == "0" && controllers.empty();
    bool has_cpu = false;
    // Whole names are compared, so "cpuset" or "cpuacct" does not count as "cpu". The line
    // "4:cpu,cpuacct:/a/b" matches for v1 and yields "/a/b".
    for_each_piece(controllers, ',', [&](std::string_view name) { has_cpu |= name == "cpu"; });
    if (v2 ? is_v2 : has_cpu) found = std::string(line.substr(second + 1));
  });
  return found;
}

// The tightest quota on the way from the process's cgroup up to the root.
std::optional<std::size_t> quota_cpus() {
  const auto self = read_small_file("/proc/self/cgroup");
  if (!self) return std::nullopt;
  std::optional<std::size_t> tightest;
  const auto consider = [&](std::optional<std::size_t> cpus) {
    if (cpus) tightest = tightest ? std::min(*tightest, *cpus) : *cpus;
  };
  // Visits the path, then each parent, the root last: "/a/b", "/a", "/". A path without a slash
  // goes straight to "/", since cutting it at npos would give the same path again without end.
  const auto walk_up = [](std::string path, auto&& visit) {
    for (;;) {
      visit(path);
      if (path.empty() || path == "/") return;
      const auto slash = path.find_last_of('/');
      path = slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
    }
  };
  if (const auto path = cgroup_path(*self, true)) {
    walk_up(*path, [&](const std::string& dir) {
      // A level whose file cannot be read is skipped and the walk goes on, as the root cgroup has
      // no cpu.max.
      if (const auto text = read_small_file("/sys/fs/cgroup" + dir + "/cpu.max")) {
        consider(detail::cpus_from_cpu_max(*text));
      }
    });
  }
  if (const auto path = cgroup_path(*self, false)) {
    // The controller is mounted under one of these names, often under both
    // (one a link to the other): the first that answers is the hierarchy.
    for (const char* mount : {"/sys/fs/cgroup/cpu", "/sys/fs/cgroup/cpu,cpuacct"}) {
      bool mounted = false;
      walk_up(*path, [&](const std::string& dir) {
        const std::string base = std::string(mount) + (dir == "/" ? "" : dir);
        const auto quota = read_small_file(base + "/cpu.cfs_quota_us");
        // Only a readable quota file marks the mount as present, even if it sets no limit;
        // otherwise the next name is tried.
        if (!quota) return;
        mounted = true;
        // Without a quota ("-1") the period changes nothing.
        if (const auto value = parse_integer(*quota); value && *value <= 0) return;
        if (const auto period = read_small_file(base + "/cpu.cfs_period_us")) {
          consider(detail::cpus_from_cfs(*quota, *period));
        }
      });
      if (mounted) break;
    }
  }
  return tightest;
}

std::optional<std::size_t> cpus_for(long long quota, long long period) {
  if (quota <= 0 || period <= 0) return std::nullopt;
  // Rounds up, so that part of a CPU counts as one: a quota of 150000 per 100000 gives 249999 /
  // 100000 = 2, and 50000 gives 1.
  return static_cast<std::size_t>(std::max(1LL, (quota + period - 1) / period));
}

}  // namespace

namespace detail {

std::optional<std::size_t> cpus_from_cpu_max(std::string_view text) {
  const auto space = text.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  const auto quota = parse_integer(text.substr(0, space));
  const auto period = parse_integer(text.substr(space + 1));
  if (!quota || !period) return std::nullopt;  // "max" means no limit
  return cpus_for(*quota, *period);
}

std::optional<std::size_t> cpus_from_cfs(std::string_view quota, std::string_view period) {
  const auto q = parse_integer(quota);
  const auto p = parse_integer(period);
  if (!q || !p) return std::nullopt;
  return cpus_for(*q, *p);  // a quota of -1 means no limit
}

}  // namespace detail

std::size_t available_parallelism() {
  std::optional<std::size_t> cpus = affinity_cpus();
  // An affinity of 8 CPUs with a quota worth 2 gives 2; if just one of them is known, it decides
  // alone.
  if (const auto quota = quota_cpus()) cpus = cpus ? std::min(*cpus, *quota) : *quota;
  return cpus.value_or(1);
}

}  // namespace harness::internal
