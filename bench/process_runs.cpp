#include "process_runs.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

extern char** environ;

namespace bench {

std::optional<ProcessRun> run_process(const std::string& probe,
                                      const std::vector<std::string>& command) {
  std::vector<char*> argv{const_cast<char*>(probe.c_str())};
  for (const std::string& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  int pipe_ends[2];
  if (::pipe2(pipe_ends, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_ends[1]);
  std::optional<ProcessRun> run;
  if (spawned == 0) {
    std::FILE* report = ::fdopen(pipe_ends[0], "r");
    ProcessRun measured;
    if (report != nullptr && std::fscanf(report, "%lf %ld %d", &measured.milliseconds,
                                         &measured.peak_resident_kib, &measured.exit_status) == 3) {
      run = measured;
    }
    if (report != nullptr) std::fclose(report);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (spawned != 0) ::close(pipe_ends[0]);
  return run;
}

bool touch(const std::string& path) { return ::utimensat(AT_FDCWD, path.c_str(), nullptr, 0) == 0; }

}  // namespace bench
