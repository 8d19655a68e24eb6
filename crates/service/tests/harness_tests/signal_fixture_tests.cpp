// A registry of tests that start programs which rely on SIGPIPE: a shell
// pipeline whose first command is ended by it, and a child that writes to a
// pipe nobody reads. Each must end as it would outside any harness, with
// SIGPIPE as the process was started with it: at its default action, unless
// FIXTURE_SIGPIPE=ignored says that the run was started with it ignored.
// And one that fails, run only when asked for.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "service/harness/checks.hpp"
#include "service/harness/test_case.hpp"
#include "service/harness/test_main.hpp"

extern char** environ;

namespace {

bool started_with_sigpipe_ignored() {
  const char* value = std::getenv("FIXTURE_SIGPIPE");
  return value != nullptr && std::string_view(value) == "ignored";
}

}  // namespace

// `yes` writes until `head` has gone, then ends of SIGPIPE, silently; with
// the signal ignored it says that its write failed.
SERVICE_TEST(a_pipeline_ends_as_in_a_shell) {
  std::FILE* pipeline = ::popen("(yes | head -1) 2>&1", "r");
  CHECK(pipeline != nullptr);
  std::string output;
  char buffer[256];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipeline)) > 0;) {
    output.append(buffer, got);
  }
  const int status = ::pclose(pipeline);
  CHECK(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // What `yes` says and what `head` passes on may come in either order.
  const std::string complaint = "yes: standard output: Broken pipe\n";
  if (output.starts_with(complaint)) output = output.substr(complaint.size()) + complaint;
  CHECK_EQ(output, started_with_sigpipe_ignored() ? "y\n" + complaint : "y\n");
}

SERVICE_TEST(a_child_writing_to_a_pipe_nobody_reads_ends_as_outside) {
  int ends[2];
  CHECK(::pipe2(ends, O_CLOEXEC) == 0);
  ::close(ends[0]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
  char yes[] = "yes";
  char* arguments[] = {yes, nullptr};
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, "yes", &actions, nullptr, arguments, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(ends[1]);
  CHECK_EQ(spawned, 0);
  int status = 0;
  CHECK_EQ(::waitpid(pid, &status, 0), pid);
  if (started_with_sigpipe_ignored()) {
    CHECK(WIFEXITED(status) && WEXITSTATUS(status) == 1);
  } else {
    CHECK(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE);
  }
}

// Fails, for the runs that ask for it: where its report goes is what they
// look at.
SERVICE_TEST(fails) { CHECK(false); }

constexpr harness::TestDescriptor TEST_REGISTRY[] = {
    SERVICE_TEST_ENTRY(a_child_writing_to_a_pipe_nobody_reads_ends_as_outside,
                       harness::TestKind::unit),
    SERVICE_TEST_ENTRY(a_pipeline_ends_as_in_a_shell, harness::TestKind::unit),
    harness::ignored(SERVICE_TEST_ENTRY(fails, harness::TestKind::unit), "fails on purpose"),
};
static_assert(harness::in_name_order<TEST_REGISTRY>);

int main(int argc, char** argv) { return harness::test_main(argc, argv, TEST_REGISTRY); }
