// lingering_process_check FIXTURE [ARGS...]
//
// Runs (with ARGS, which ask for child processes where the build does not)
// the channel fixture's test that leaves a process of its own behind,
// holding the test's output open for many seconds, and checks that the run
// ends as soon as the test's process has, with the test passed:
//
//   as the system comes;
//   with pidfd_open refused (a seccomp filter makes it fail with ENOSYS, as
//     an older kernel does), so the harness cannot watch its children
//     through process descriptors;
//   with seven descriptors at most (RLIMIT_NOFILE), as few as a child's
//     pipes need.
//
// The fixture runs in a process group of its own, which is killed at the
// end, the lingering process with it; the report goes to a file, which the
// lingering process cannot keep from ending. Sanitizer builds open
// descriptors of their own, beyond the limit: there that case is skipped.
// Exit status 0 when every case that ran held.

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/sanitized_build.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Far below the fixture's lingering, far above a run's start.
constexpr auto kPatience = std::chrono::seconds(8);

enum class Restriction { none, no_process_descriptors, seven_descriptors };

// Makes pidfd_open fail with ENOSYS in this process and what it starts.
bool refuse_process_descriptors() {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_pidfd_open, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (ENOSYS & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  const sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

bool restrict_to(Restriction restriction) {
  switch (restriction) {
    case Restriction::none: return true;
    case Restriction::no_process_descriptors: return refuse_process_descriptors();
    case Restriction::seven_descriptors: {
      const rlimit seven{7, 7};
      return ::setrlimit(RLIMIT_NOFILE, &seven) == 0;
    }
  }
  return false;
}

struct Outcome {
  std::string output;
  int status = -1;              // -1 while it had not ended in time
  bool left_a_process = false;  // its group still had a member once it ended
  Clock::duration took{};
};

std::string read_all(std::FILE* file) {
  std::rewind(file);
  std::string text;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
    text.append(buffer, got);
  }
  return text;
}

// Runs `command` under `restriction` in a group of its own, its standard
// output and error in a file; kills the group once it has ended, or at
// kPatience. Absent when it could not be started (126: the restriction
// could not be made).
std::optional<Outcome> run(const std::vector<std::string>& command, Restriction restriction) {
  std::FILE* report = std::tmpfile();
  if (report == nullptr) return std::nullopt;
  const auto start = Clock::now();
  const pid_t pid = ::fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    ::setpgid(0, 0);
    ::dup2(::fileno(report), STDOUT_FILENO);
    ::dup2(::fileno(report), STDERR_FILENO);
    // Only what a user's shell would give it: the limit leaves no room for
    // what the test runner holds open.
    ::closefrom(STDERR_FILENO + 1);
    if (!restrict_to(restriction)) ::_exit(126);
    std::vector<char*> argv;
    for (const std::string& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::setpgid(pid, pid);  // whichever of the two runs first
  Outcome outcome;
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0 && Clock::now() - start < kPatience) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  outcome.took = Clock::now() - start;
  if (outcome.took < kPatience) {
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  outcome.left_a_process = ::kill(-pid, 0) == 0;
  ::kill(-pid, SIGKILL);
  if (outcome.status < 0) ::waitpid(pid, &status, 0);
  outcome.output = read_all(report);
  std::fclose(report);
  return outcome;
}

struct Case {
  const char* name;
  Restriction restriction;
  bool needs_unsanitized;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: lingering_process_check FIXTURE [ARGS...]\n";
    return 2;
  }
  std::vector<std::string> command = {argv[1],   "--test-threads",
                                      "1",       "--ignored",
                                      "--exact", "leaves_a_process_holding_its_output"};
  command.insert(command.end(), argv + 2, argv + argc);
  const Case cases[] = {
      {"as the system comes", Restriction::none, false},
      {"pidfd_open refused", Restriction::no_process_descriptors, false},
      {"seven descriptors at most", Restriction::seven_descriptors, true},
  };
  const std::string passed = "test result: ok. 1 passed; 0 failed;";
  bool all_held = true;
  for (const Case& c : cases) {
    if (c.needs_unsanitized && harness::internal::kSanitizedBuild) {
      std::cout << "SKIPPED: " << c.name << ": sanitizer builds open more descriptors\n";
      continue;
    }
    const auto outcome = run(command, c.restriction);
    if (outcome && outcome->status == 126) {
      std::cout << "SKIPPED: " << c.name << ": the system refused the restriction\n";
      continue;
    }
    const bool held = outcome && outcome->status == 0 && outcome->left_a_process &&
                      outcome->output.find(passed) != std::string::npos;
    std::cout << (held ? "held: " : "FAILED: ") << c.name << '\n';
    if (!held) {
      all_held = false;
      const double seconds = outcome ? std::chrono::duration<double>(outcome->took).count() : 0.0;
      std::cout << "exit status " << (outcome ? outcome->status : -1) << " after " << seconds
                << " s, a process left behind: " << (outcome && outcome->left_a_process)
                << "; output:\n"
                << (outcome ? outcome->output : "(could not run)\n");
    }
  }
  return all_held ? 0 : 1;
}
