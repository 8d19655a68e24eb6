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

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sanitized_build.hpp"
#include "user_of_its_own.hpp"

namespace {

using harness::internal::kSanitizedBuild;
using user_of_its_own::become;
using user_of_its_own::Outcome;
using user_of_its_own::ReachableCopy;
using user_of_its_own::tasks_of;
using user_of_its_own::User;

struct Limit {
  int resource;
  rlim_t value;
};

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
  return user_of_its_own::run_prepared(command, [&] {
    const rlimit value{limit.value, limit.value};
    return ::setrlimit(limit.resource, &value) == 0 && (user == nullptr || become(*user));
  });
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
  const std::optional<User> own_user = user_of_its_own::unused_user();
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
