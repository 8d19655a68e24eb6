// stop_line_check
//
// The stop line names every test whose child was running or starting when
// the stop came: a child of its own process's knows its children from a
// table that each launcher fills, and a stop can come between a child's
// spawn and its registration, which needs its process id. In a child
// process of this check (a fresh one, whose tables hold nothing else), with
// the stop signals' handler in place:
//
//   a child running `sleep`, registered for test 'registered', whose mark
//     as starting has not gone yet (it goes just after the registration);
//   test 'starting', marked as starting, its child not spawned yet;
//
// then SIGINT. The child must end of SIGINT after the one line that names
// each test once, on standard error. Exit status 0 when it held.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <iostream>
#include <string>
#include <variant>

#include "child_process/running_children.hpp"
#include "process/spawn_plan.hpp"
#include "service/harness/descriptor.hpp"

namespace {

harness::TestDescriptor named(std::string_view name) {
  harness::TestDescriptor test;
  test.name = name;
  return test;
}

[[noreturn]] void stop_with_a_child_running_and_one_starting() {
  const harness::TestDescriptor registered = named("registered");
  const harness::TestDescriptor starting = named("starting");
  auto spawned = service::SpawnPlan("/bin/sleep", {"sleep", "30"}).spawn();
  if (!std::holds_alternative<service::Process>(spawned)) ::_exit(3);
  const service::Process& child = std::get<service::Process>(spawned);
  const harness::internal::StopSignalGuard guard;
  const harness::internal::ChildRegistration registration(child.id(), registered);
  const harness::internal::ChildStarting still_marked(registered);
  const harness::internal::ChildStarting being_spawned(starting);
  ::raise(SIGINT);
  ::_exit(4);  // not reached: the stop ends the process with the signal
}

}  // namespace

int main() {
  int errors[2] = {-1, -1};
  if (::pipe2(errors, O_CLOEXEC) != 0) return 2;
  const pid_t pid = ::fork();
  if (pid < 0) return 2;
  if (pid == 0) {
    ::dup2(errors[1], STDERR_FILENO);
    stop_with_a_child_running_and_one_starting();
  }
  ::close(errors[1]);
  std::string line;
  char buffer[256];
  for (ssize_t got; (got = ::read(errors[0], buffer, sizeof buffer)) > 0;) {
    line.append(buffer, static_cast<std::size_t>(got));
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return 2;
  const std::string expected =
      "error: signal 2 (SIGINT: interrupt) stopped the run; tests stopped with it: "
      "'registered', 'starting'\n";
  const bool held = WIFSIGNALED(status) && WTERMSIG(status) == SIGINT && line == expected;
  std::cout << (held ? "held" : "FAILED") << ": the stop line was\n"
            << line << "expected\n"
            << expected << "and the process "
            << (WIFSIGNALED(status) ? "ended of signal " + std::to_string(WTERMSIG(status))
                                    : "exited with " + std::to_string(WEXITSTATUS(status)))
            << '\n';
  return held ? 0 : 1;
}
