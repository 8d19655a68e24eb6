/*
 * Hands the command to the probe as arguments, reads the line it prints back through a pipe and
 * parses that into the result.
 */
#include "process_runs.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <variant>

#include "process/spawn_plan.hpp"

namespace bench {

std::optional<ProcessRun> run_process(const std::string& probe,
                                      const std::vector<std::string>& command) {
  std::vector<std::string> arguments{probe};
  arguments.insert(arguments.end(), command.begin(), command.end());
  service::SpawnPlan plan(probe, std::move(arguments));
  plan.output_pipe({STDOUT_FILENO});
  auto spawned = plan.spawn();
  auto* probe_process = std::get_if<service::Process>(&spawned);
  if (probe_process == nullptr) return std::nullopt;
  const service::ProcessOutput output = probe_process->read_until_end(std::nullopt);
  probe_process->wait();
  ProcessRun measured;
  // With no output sscanf returns EOF, not 3; "12.5000 3400 137" fills all three fields, so a
  // killed command still yields a measurement.
  if (std::sscanf(output.texts.front().c_str(), "%lf %ld %d", &measured.milliseconds,
                  &measured.peak_resident_kib, &measured.exit_status) != 3) {
    return std::nullopt;
  }
  return measured;
}

// Null times set the access time too; a missing file is not created but gives false.
bool touch(const std::string& path) { return ::utimensat(AT_FDCWD, path.c_str(), nullptr, 0) == 0; }

}  // namespace bench
