// Whole-process runs for the harness benchmark: a command run through
// process_probe (which see), timed from its start to its reaping, with the
// peak resident memory the kernel recorded for it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace bench {

struct ProcessRun {
  double milliseconds = 0;
  long peak_resident_kib = 0;
  int exit_status = -1;  // 128 + signal when killed
};

// Runs `command` (program path first) through the probe at `probe`; absent
// when it could not be started or the probe said nothing.
std::optional<ProcessRun> run_process(const std::string& probe,
                                      const std::vector<std::string>& command);

// Sets the modification time of `path` to now, as `touch` does; false when
// it could not.
bool touch(const std::string& path);

}  // namespace bench
