// process_probe COMMAND ARGS...: runs the command with its input and output
// on /dev/null and prints "MILLISECONDS PEAK_KIB STATUS" for it.
//
// The harness benchmark starts whole runs through this probe rather than
// directly: Linux counts into a child's peak resident memory the memory of
// the process it was started from, and this probe is far smaller than any
// command it measures, while the benchmark is not.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <variant>

#include "process/spawn_plan.hpp"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: process_probe COMMAND ARGS...\n");
    return 2;
  }
  service::SpawnPlan plan(argv[1], std::vector<std::string>(argv + 1, argv + argc));
  plan.null_device({STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO});
  const auto start = std::chrono::steady_clock::now();
  auto spawned = plan.spawn();
  auto* command = std::get_if<service::Process>(&spawned);
  if (command == nullptr) return 1;
  const service::ProcessEnd end = command->wait();
  const double milliseconds =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  const int exit_status = end.exited() ? end.exit_code() : 128 + end.signal();
  std::printf("%.4f %ld %d\n", milliseconds, end.peak_resident_kib, exit_status);
  return 0;
}
