// resource_limits_check FIXTURE [ARGS...]
//
// Runs three passing tests of the harness fixture (with ARGS), eight workers
// wanted, under limits the system really enforces, and checks what became
// of them:
//
//   one thread beyond the main one (RLIMIT_NPROC): every test passes, one
//     after another, although the harness wanted eight at once;
//   no thread beyond the main one until another process of the user ends,
//     half a second in: every test passes, once the system has a thread to
//     give;
//   no thread beyond the main one at all: every test fails with the
//     system's reason and how long the run waited for one (the harness's
//     whole patience, 10 s, once for the run), and the run ends;
//   64 MiB of address space (RLIMIT_AS): every test passes.
//
// The process limit counts every process and thread of a user, and binds
// only users without the privilege to exceed it, so those cases run the
// fixture as a user of its own, one that no account names and nothing else
// runs as (what another user's processes do, ending meanwhile, would change
// the count), and need root to switch to it; without root they are
// skipped, and say so. Sanitizer builds reserve far more address space than
// the limit allows, and run threads of their own, so there the whole check is
// skipped. Exit status 0 when every case that ran held.
//
// Single-threaded, so each case forks and lowers its limit in the child.

#include <dirent.h>
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sanitized_build.hpp"

namespace {

using harness::internal::kSanitizedBuild;

struct Limit {
  int resource;
  rlim_t value;
};

struct Outcome {
  std::string output;
  int status = -1;
};

// The processes and threads `uid` has now, as the process limit counts them.
rlim_t tasks_of(uid_t uid) {
  rlim_t count = 0;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return 0;
  while (const dirent* entry = ::readdir(proc)) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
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
std::optional<User> unused_user() {
  constexpr uid_t kFirst = 200000;
  constexpr uid_t kRange = 100000;
  for (uid_t offset = 0; offset < kRange; ++offset) {
    const uid_t uid = kFirst + (static_cast<uid_t>(::getpid()) + offset) % kRange;
    if (::getpwuid(uid) == nullptr && tasks_of(uid) == 0) return User{uid, uid};
  }
  return std::nullopt;
}

// Drops every privilege for `user`'s; false when the system refused.
bool become(const User& user) {
  return ::setgroups(0, nullptr) == 0 && ::setgid(user.gid) == 0 && ::setuid(user.uid) == 0;
}

// A process of `user` that ends after `seconds`, counted among the user's
// tasks by the time this returns, and reaped as soon as it ends (a zombie
// still counts) by a parent of its own; that parent's id, or 0 when it
// could not be made.
pid_t hold_a_task(const User& user, double seconds) {
  int ready[2];
  if (::pipe(ready) != 0) return 0;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(ready[0]);
    const pid_t task = ::fork();
    if (task == 0) {
      if (!become(user)) {
        _exit(126);
      }
      ::close(ready[1]);
      const auto nanoseconds = static_cast<long>(seconds * 1e9);
      timespec left{nanoseconds / 1000000000, nanoseconds % 1000000000};
      while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
      }
      _exit(0);
    }
    ::close(ready[1]);
    int status = 0;
    while (task > 0 && ::waitpid(task, &status, 0) < 0 && errno == EINTR) {
    }
    _exit(0);
  }
  ::close(ready[1]);
  char byte = 0;
  // The pipe ends once the task is the user's (or could not be made).
  while (::read(ready[0], &byte, 1) < 0 && errno == EINTR) {
  }
  ::close(ready[0]);
  return pid < 0 ? 0 : pid;
}

// Runs `command` with `limit` set, as `user` when given, and collects its
// standard output and error.
std::optional<Outcome> run_limited(const std::vector<std::string>& command, Limit limit,
                                   const User* user) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return std::nullopt;
  const pid_t pid = ::fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    ::dup2(pipe_ends[1], STDOUT_FILENO);
    ::dup2(pipe_ends[1], STDERR_FILENO);
    ::close(pipe_ends[0]);
    ::close(pipe_ends[1]);
    const rlimit value{limit.value, limit.value};
    if (::setrlimit(limit.resource, &value) != 0) _exit(126);
    if (user != nullptr && !become(*user)) {
      _exit(126);
    }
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

struct Case {
  const char* name;
  bool needs_user;
  // The limit, from the count of the user's tasks before the run.
  Limit (*limit)(rlim_t tasks);
  int expected_status;
  std::vector<std::string> expected_texts;
  double other_task_seconds = 0;  // a task of the user's that ends after this, when not 0
};

// A copy of the fixture that a user of its own can run: the build tree may
// sit in a folder closed to other users (a private temporary folder, a home
// directory), which would make each limited run fail to start at all. The
// copy sits in a folder of its own under the system's temporary folder,
// open to every user, and goes when the check ends.
class ReachableCopy {
 public:
  explicit ReachableCopy(const std::string& executable) {
    namespace fs = std::filesystem;
    std::string folder = (fs::temp_directory_path() / "resource-limits-XXXXXX").string();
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
  const std::string& path() const { return path_; }

 private:
  std::string folder_;
  std::string path_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: resource_limits_check FIXTURE [ARGS...]\n";
    return 2;
  }
  if (kSanitizedBuild) {
    std::cout << "SKIPPED: sanitizer builds reserve more address space, and run more threads, "
                 "than these limits allow\n";
    return 0;
  }
  std::vector<std::string> command = {argv[1],
                                      "--test-threads",
                                      "8",
                                      "passes_and_prints",
                                      "returns_zero_status",
                                      "fails_as_expected"};
  command.insert(command.end(), argv + 2, argv + argc);
  const std::optional<User> own_user = ::geteuid() == 0 ? unused_user() : std::nullopt;
  std::optional<ReachableCopy> copy;
  if (own_user) {
    copy.emplace(command[0]);
    if (copy->path().empty()) {
      std::cerr << "could not copy " << command[0] << " where a user of its own can run it\n";
      return 1;
    }
  }
  // Each test on a thread of its own, or in a process of its own in the
  // isolation build or with --isolate, unless forced onto threads.
  const auto given = [&](std::string_view option) {
    return std::find(command.begin(), command.end(), option) != command.end();
  };
  const bool on_threads =
      given("--force-run-in-process") || !(SERVICE_ISOLATE_TESTS || given("--isolate"));
  const std::string not_started = std::string("could not start the test's ") +
                                  (on_threads ? "thread" : "process") +
                                  ": Resource temporarily unavailable; none was given in 10.";
  const Case cases[] = {
      {"one thread beyond the main one",
       true,
       [](rlim_t tasks) {
         return Limit{RLIMIT_NPROC, tasks + 2};
       },
       0,
       {"test result: ok. 3 passed; 0 failed;"}},
      {"no thread beyond the main one until another task ends",
       true,
       [](rlim_t tasks) {
         return Limit{RLIMIT_NPROC, tasks + 1};
       },
       0,
       {"test result: ok. 3 passed; 0 failed;"},
       0.5},
      {"no thread beyond the main one at all",
       true,
       [](rlim_t tasks) {
         return Limit{RLIMIT_NPROC, tasks + 1};
       },
       101,
       {"---- passes_and_prints stdout ----\n" + not_started,
        "---- returns_zero_status stdout ----\n" + not_started, "s of waiting\n",
        "test result: FAILED. 0 passed; 3 failed;"}},
      {"64 MiB of address space",
       false,
       [](rlim_t) {
         return Limit{RLIMIT_AS, rlim_t{64} << 20};
       },
       0,
       {"test result: ok. 3 passed; 0 failed;"}},
  };
  bool all_held = true;
  for (const Case& c : cases) {
    if (c.needs_user && !own_user) {
      std::cout << "SKIPPED: " << c.name
                << ": needs root, to run the fixture as a user of its own\n";
      continue;
    }
    const User* user = c.needs_user ? &*own_user : nullptr;
    const pid_t other_task =
        c.other_task_seconds > 0 ? hold_a_task(*user, c.other_task_seconds) : 0;
    std::vector<std::string> run = command;
    if (user != nullptr) run[0] = copy->path();
    const auto outcome = run_limited(run, c.limit(user != nullptr ? tasks_of(user->uid) : 0), user);
    if (other_task != 0) {
      int status = 0;
      while (::waitpid(other_task, &status, 0) < 0 && errno == EINTR) {
      }
    }
    bool held = outcome && outcome->status == c.expected_status;
    for (const std::string& text : c.expected_texts) {
      held = held && outcome->output.find(text) != std::string::npos;
    }
    std::cout << (held ? "held: " : "FAILED: ") << c.name << '\n';
    if (!held) {
      all_held = false;
      std::cout << "exit status " << (outcome ? outcome->status : -1) << ", expected "
                << c.expected_status << "; output:\n"
                << (outcome ? outcome->output : "(could not run)\n");
    }
  }
  return all_held ? 0 : 1;
}
