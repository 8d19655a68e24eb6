// What the process module's test executables share: starting a child and
// checking it started, reading how it ended, and counting what this process
// holds (its descriptors, its children). Run one test at a time: the counts
// are the whole process's.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>
#include <variant>

#include "process/spawn_plan.hpp"
#include "service/harness/checks.hpp"

namespace process_tests {

using service::Process;
using service::ProcessEnd;
using service::ReadEnd;
using service::SpawnFailure;
using service::SpawnPlan;

inline SpawnPlan shell(const std::string& script) {
  return SpawnPlan("/bin/sh", {"sh", "-c", script});
}

inline Process started(const SpawnPlan& plan) {
  auto spawned = plan.spawn();
  CHECK(std::holds_alternative<Process>(spawned));
  return std::move(std::get<Process>(spawned));
}

// "exited 3", "killed by 15", "unknown".
inline std::string end_text(const ProcessEnd& end) {
  if (end.exited()) return "exited " + std::to_string(end.exit_code());
  if (end.signaled()) return "killed by " + std::to_string(end.signal());
  return "unknown";
}

inline std::string read_end_text(ReadEnd end) {
  switch (end) {
    case ReadEnd::child_ended: return "child ended";
    case ReadEnd::killed_at_deadline: return "killed at deadline";
    case ReadEnd::killed_on_error: return "killed on error";
  }
  return "?";
}

inline int open_descriptors() {
  int count = 0;
  DIR* folder = ::opendir("/proc/self/fd");
  while (const dirent* entry = ::readdir(folder)) count += entry->d_name[0] != '.';
  ::closedir(folder);
  return count - 1;  // the folder's own
}

// Whether `pid` is gone for good: not running and not a zombie of ours.
inline bool reaped(pid_t pid) {
  siginfo_t info{};
  errno = 0;
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 &&
         errno == ECHILD;
}

// No child of this process is left, running or ended.
inline bool no_children_left() {
  siginfo_t info{};
  errno = 0;
  return ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0 && errno == ECHILD;
}

// The child of `plan`, started with no descriptor left under the process's
// limit, so that it gets no process descriptor; checked to have none.
inline Process started_without_process_descriptor(const SpawnPlan& plan) {
  rlimit before{};
  CHECK(::getrlimit(RLIMIT_NOFILE, &before) == 0);
  // The spawn's actions close every descriptor from 3 up, and refuse to
  // name one beyond the limit: the limit stays above 3.
  const int placeholder = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
  const int lowest_free = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
  CHECK(placeholder >= 3 && lowest_free > 3);
  ::close(lowest_free);
  const int descriptors = open_descriptors();
  const rlimit none_left{static_cast<rlim_t>(lowest_free), before.rlim_max};
  CHECK(::setrlimit(RLIMIT_NOFILE, &none_left) == 0);
  auto spawned = plan.spawn();
  CHECK(::setrlimit(RLIMIT_NOFILE, &before) == 0);
  if (const auto* failure = std::get_if<SpawnFailure>(&spawned)) CHECK_EQ(failure->error, 0);
  Process child = std::move(std::get<Process>(spawned));
  CHECK_EQ(open_descriptors(), descriptors);  // no process descriptor was made
  ::close(placeholder);
  return child;
}

}  // namespace process_tests
