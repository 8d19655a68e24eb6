// Whole-process runs for the harness benchmark: a command started with
// posix_spawn, its output thrown away, timed from start to reaping, with the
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

// Runs `command` (program path first) with standard input, output and
// error on /dev/null; absent when it could not be started.
std::optional<ProcessRun> run_process(const std::vector<std::string>& command);

// Sets the modification time of `path` to now, as `touch` does; false when
// it could not.
bool touch(const std::string& path);

}  // namespace bench
