// What the checks that run a fixture as another user share: a user of its
// own, one that no account names and nothing else runs as (so that what
// another user's processes do, ending meanwhile, changes nothing it
// counts), a copy of the fixture that such a user can run, and running a
// command in a child process made ready for it (a limit lowered, the user
// become, a variable set) with its standard output and error collected.
//
// Switching to another user needs root; the checks skip what needs it
// without. For programs of one thread only: the child runs code between
// fork() and exec().
#pragma once

#include <dirent.h>
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace user_of_its_own {

// The processes and threads `uid` has now, as the process limit counts them.
inline rlim_t tasks_of(uid_t uid) {
  rlim_t count = 0;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return 0;
  while (const dirent* entry = ::readdir(proc)) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    // getline() takes a read that fails (a process gone) as the end.
    std::ifstream status(std::string("/proc/") + entry->d_name + "/status");
    bool owned = false;
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("Uid:", 0) == 0) owned = std::strtoul(line.c_str() + 4, nullptr, 10) == uid;
      if (owned && line.rfind("Threads:", 0) == 0)
        count += std::strtoul(line.c_str() + 8, nullptr, 10);
    }
  }
  ::closedir(proc);
  return count;
}

// A user and group by number only.
struct User {
  uid_t uid;
  gid_t gid;
};

// A user no account names, with no task now: chosen from this process's id,
// so that checks running at once on the machine take different ones.
// Absent without root, which alone can become it.
inline std::optional<User> unused_user() {
  if (::geteuid() != 0) return std::nullopt;
  constexpr uid_t kFirst = 200000;
  constexpr uid_t kRange = 100000;
  for (uid_t offset = 0; offset < kRange; ++offset) {
    const uid_t uid = kFirst + (static_cast<uid_t>(::getpid()) + offset) % kRange;
    if (::getpwuid(uid) == nullptr && tasks_of(uid) == 0) return User{uid, uid};
  }
  return std::nullopt;
}

// Drops every privilege for `user`'s; false when the system refused.
inline bool become(const User& user) {
  return ::setgroups(0, nullptr) == 0 && ::setgid(user.gid) == 0 && ::setuid(user.uid) == 0;
}

struct Outcome {
  std::string output;  // standard output and error, in the order written
  int status = -1;     // the exit status, or 128 + the signal that ended it
};

// Runs `command` (its program's path first) in a child process, after
// `prepare` has run there (a false from it ends the child with status
// 126), and collects what it writes; absent when no child could be made.
inline std::optional<Outcome> run_prepared(const std::vector<std::string>& command,
                                           const std::function<bool()>& prepare) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return std::nullopt;
  const pid_t pid = ::fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    ::dup2(pipe_ends[1], STDOUT_FILENO);
    ::dup2(pipe_ends[1], STDERR_FILENO);
    ::close(pipe_ends[0]);
    ::close(pipe_ends[1]);
    if (!prepare()) _exit(126);
    std::vector<char*> argv;
    for (const std::string& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    _exit(127);
  }
  ::close(pipe_ends[1]);
  Outcome outcome;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(pipe_ends[0], buffer, sizeof buffer);
    if (got > 0) outcome.output.append(buffer, static_cast<std::size_t>(got));
    if (got == 0 || (got < 0 && errno != EINTR)) break;
  }
  ::close(pipe_ends[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return outcome;
}

// A copy of the fixture that a user of its own can run: the build tree may
// sit in a folder closed to other users (a private temporary folder, a home
// directory), which would make each run as that user fail to start at all.
// The copy sits in a folder of its own under the system's temporary folder,
// open to every user, and goes when the check ends.
class ReachableCopy {
 public:
  explicit ReachableCopy(const std::string& executable) {
    namespace fs = std::filesystem;
    std::string folder = (fs::temp_directory_path() / "own-user-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr) return;
    folder_ = folder;
    std::error_code error;
    fs::permissions(folder_,
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec,
                    error);
    const fs::path copy = fs::path(folder_) / fs::path(executable).filename();
    if (!error && fs::copy_file(executable, copy, error) && !error) path_ = copy.string();
  }
  ReachableCopy(const ReachableCopy&) = delete;
  ReachableCopy& operator=(const ReachableCopy&) = delete;
  ~ReachableCopy() {
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }
  // Empty when the copy could not be made.
  [[nodiscard]] const std::string& path() const { return path_; }

 private:
  std::string folder_;
  std::string path_;
};

}  // namespace user_of_its_own
