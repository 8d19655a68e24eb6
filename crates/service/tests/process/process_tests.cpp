// Tests of the process module: how a child's end reads, its output through
// pipes, the descriptors it is started with, the deadline, spawn failures,
// and that every path reaps the child and closes the pipes.
//
// The children are /bin/sh and the tools every Debian system has. Run with
// one test at a time (CMakeLists.txt passes --test-threads 1): the checks
// that nothing is left behind count this process's descriptors and
// children, which a test on another thread would change.
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "process/spawn_plan.hpp"
#include "process_test_helpers.hpp"
#include "service/harness/checks.hpp"
#include "service/harness/test_case.hpp"
#include "service/harness/test_main.hpp"

extern char** environ;

namespace {

using process_tests::end_text;
using process_tests::no_children_left;
using process_tests::open_descriptors;
using process_tests::read_end_text;
using process_tests::reaped;
using process_tests::shell;
using process_tests::started;
using service::Process;
using service::ProcessEnd;
using service::SpawnFailure;
using service::SpawnPlan;

std::string target_of(const std::string& link) {
  char target[PATH_MAX];
  const ssize_t size = ::readlink(link.c_str(), target, sizeof target);
  return size < 0 ? std::string() : std::string(target, static_cast<std::size_t>(size));
}

// The descriptors the child of `plan` (whose standard output is a pipe) is
// started with, as "FD WHAT": "null" for the null device, "pipe A",
// "pipe B"... for pipes in the order they first appear, "ours" for a
// descriptor this process has on the same file.
std::vector<std::string> child_descriptors(SpawnPlan plan) {
  Process child = started(plan);
  const std::string listing = child.read_until_end(std::nullopt).texts.front();
  CHECK(child.wait().succeeded());
  std::vector<std::string> lines;
  std::map<std::string, std::string> pipes;
  std::size_t start = 0;
  for (std::size_t end; (end = listing.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = listing.substr(start, end - start);
    const std::string fd = line.substr(0, line.find(' '));
    const std::string target = line.substr(fd.size() + 1);
    std::string what = target;
    if (target == "/dev/null") {
      what = "null";
    } else if (target == target_of("/proc/self/fd/" + fd)) {
      what = "ours";
    } else if (target.starts_with("pipe:")) {
      what = pipes.emplace(target, "pipe " + std::string(1, 'A' + pipes.size())).first->second;
    }
    lines.push_back(fd + ' ' + what);
  }
  return lines;
}

constexpr const char* kListDescriptors = "find /proc/$$/fd -mindepth 1 -printf '%f %l\\n'";

}  // namespace

SERVICE_TEST(a_child_ends_as_its_process_did) {
  struct Case {
    const char* script;
    const char* end;
    bool succeeded;
  };
  const Case cases[] = {
      {"exit 0", "exited 0", true},
      {"exit 3", "exited 3", false},
      {"kill -TERM $$", "killed by 15", false},
      {"kill -KILL $$", "killed by 9", false},
  };
  for (const Case& c : cases) {
    Process child = started(shell(c.script));
    const pid_t pid = child.id();
    CHECK_EQ(read_end_text(child.read_until_end(std::nullopt).end), "child ended");
    const ProcessEnd end = child.wait();
    CHECK_EQ(std::string(c.script) + ": " + end_text(end), std::string(c.script) + ": " + c.end);
    CHECK_EQ(end.succeeded(), c.succeeded);
    CHECK(end.peak_resident_kib > 0);
    CHECK_EQ(child.id(), 0);
    CHECK(reaped(pid));
  }
}

SERVICE_TEST(output_comes_whole_from_every_pipe_at_once) {
  // Far more than a pipe holds, on standard error first: a reader that
  // waited for one pipe to end before reading the other would never end.
  Process both = started(shell("head -c 300000 /dev/zero >&2; head -c 200000 /dev/zero")
                             .output_pipe({STDOUT_FILENO})
                             .output_pipe({STDERR_FILENO}));
  const service::ProcessOutput read = both.read_until_end(std::nullopt);
  CHECK_EQ(read.texts.size(), 2u);
  CHECK_EQ(read.texts[0], std::string(200000, '\0'));
  CHECK_EQ(read.texts[1], std::string(300000, '\0'));
  CHECK(both.wait().succeeded());

  // One pipe on two descriptors keeps the order of the writes; argv[0] is
  // the plan's, not the program's path.
  Process shared =
      started(SpawnPlan("/bin/sh", {"named-child", "-c", "echo $0; echo 2 >&2; echo 3"})
                  .output_pipe({STDOUT_FILENO, STDERR_FILENO}));
  CHECK_EQ(shared.read_until_end(std::nullopt).texts,
           std::vector<std::string>{"named-child\n2\n3\n"});
  CHECK(shared.wait().succeeded());
}

SERVICE_TEST(a_child_has_only_the_descriptors_its_plan_names) {
  // Descriptors of ours that are not close-on-exec, as a library may leave
  // them: one between the plan's highest descriptor and the standard ones,
  // one above.
  const int inside = ::fcntl(STDIN_FILENO, F_DUPFD, 20);
  const int above = ::fcntl(STDIN_FILENO, F_DUPFD, 40);
  const std::string ours_2 = target_of("/proc/self/fd/2") == "/dev/null" ? "2 null" : "2 ours";
  struct Case {
    SpawnPlan plan;
    std::vector<std::string> descriptors;
  };
  const Case cases[] = {
      {shell(kListDescriptors).null_device({STDIN_FILENO}).output_pipe({1, 2}).output_pipe({3}),
       {"0 null", "1 pipe A", "2 pipe A", "3 pipe B"}},
      {shell(kListDescriptors).null_device({0, 2}).output_pipe({1}).output_pipe({30}),
       {"0 null", "1 pipe A", "2 null", "30 pipe B"}},
      // Standard descriptors the plan does not name stay ours.
      {shell(kListDescriptors).null_device({0}).output_pipe({1}), {"0 null", "1 pipe A", ours_2}},
  };
  for (const Case& c : cases) CHECK_EQ(child_descriptors(c.plan), c.descriptors);
  ::close(inside);
  ::close(above);
}

// The null device is open for reading and for writing, on every
// descriptor that the plan puts there.
SERVICE_TEST(the_null_device_is_read_and_written) {
  Process child = started(shell("echo to-null || exit 3; cat || exit 4").null_device({0, 1}));
  CHECK_EQ(end_text(child.wait()), "exited 0");
}

SERVICE_TEST(a_pipe_made_where_the_child_wants_other_descriptors_still_reaches_it) {
  // The next pipe takes the lowest free descriptors, which the child is to
  // have on the null device: the writing end must not be overwritten before
  // it is handed on.
  const int lowest = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ::close(lowest);
  Process child = started(shell("echo reached")
                              .null_device({lowest, lowest + 1, lowest + 2, lowest + 3})
                              .output_pipe({STDOUT_FILENO}));
  CHECK_EQ(child.read_until_end(std::nullopt).texts, std::vector<std::string>{"reached\n"});
  CHECK(child.wait().succeeded());
}

// A process started with standard input closed gets descriptor 0 back from
// its next open() or pipe(): what the module keeps must not take it, or a
// child given our standard input would read a pipe of ours.
SERVICE_TEST(a_process_keeps_its_descriptors_off_a_closed_standard_input) {
  struct StandardInputClosed {
    StandardInputClosed() : saved(::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 10)) {
      ::close(STDIN_FILENO);
    }
    ~StandardInputClosed() {
      ::dup2(saved, STDIN_FILENO);
      ::close(saved);
    }
    StandardInputClosed(const StandardInputClosed&) = delete;
    StandardInputClosed& operator=(const StandardInputClosed&) = delete;
    int saved;
  };
  const StandardInputClosed closed;
  // Without pipes, the process descriptor; with one, its reading end too.
  for (const SpawnPlan& plan : {shell("exit 0"), shell("echo out").output_pipe({STDOUT_FILENO})}) {
    Process child = started(plan);
    const bool taken = ::fcntl(STDIN_FILENO, F_GETFD) != -1;
    const auto read = child.read_until_end(std::nullopt);
    CHECK(child.wait().succeeded());
    CHECK(!taken);
    CHECK(read.texts.empty() || read.texts.front() == "out\n");
  }
}

SERVICE_TEST(a_deadline_ends_a_sleeping_child) {
  const int descriptors = open_descriptors();
  Process child = started(shell("echo before; exec sleep 30").output_pipe({STDOUT_FILENO}));
  const auto read =
      child.read_until_end(std::chrono::steady_clock::now() + std::chrono::milliseconds(100));
  CHECK_EQ(read_end_text(read.end), "killed at deadline");
  CHECK_EQ(read.texts, std::vector<std::string>{"before\n"});
  CHECK_EQ(end_text(child.wait()), "killed by 9");
  CHECK_EQ(open_descriptors(), descriptors);
  CHECK(no_children_left());
}

SERVICE_TEST(reading_ends_with_the_child_though_its_own_children_hold_the_pipe) {
  // The background sleep keeps standard output open after the shell has
  // gone; only a reader that waits for the pipe to close meets the deadline.
  // Its other descriptors are not ours, so that no one waits for it.
  Process child = started(shell("sleep 3 & echo done")
                              .null_device({STDIN_FILENO, STDERR_FILENO})
                              .output_pipe({STDOUT_FILENO}));
  const auto read =
      child.read_until_end(std::chrono::steady_clock::now() + std::chrono::seconds(2));
  CHECK_EQ(read_end_text(read.end), "child ended");
  CHECK_EQ(read.texts, std::vector<std::string>{"done\n"});
  CHECK(child.wait().succeeded());
}

// With no descriptor left under the process's limit, the child gets no
// process descriptor: its end and its deadline must still be seen, with no
// pipe to wake the reader.
SERVICE_TEST(a_child_without_a_process_descriptor_is_still_seen_to_end) {
  struct Case {
    const char* script;
    const char* read_end;
    const char* end;
  };
  const Case cases[] = {
      {"exit 7", "child ended", "exited 7"},
      {"exec sleep 30", "killed at deadline", "killed by 9"},
  };
  for (const Case& c : cases) {
    std::cout << "case: " << c.script << '\n';
    Process child = process_tests::started_without_process_descriptor(shell(c.script));
    const auto start = std::chrono::steady_clock::now();
    const auto read = child.read_until_end(start + std::chrono::milliseconds(200));
    CHECK(std::chrono::steady_clock::now() - start < std::chrono::seconds(5));
    CHECK_EQ(read_end_text(read.end), c.read_end);
    CHECK_EQ(end_text(child.wait()), c.end);
    CHECK(no_children_left());
  }
}

SERVICE_TEST(a_program_that_cannot_start_fails_with_its_errno_and_leaves_nothing) {
  struct Case {
    SpawnPlan plan;
    int error;
  };
  const Case cases[] = {
      {SpawnPlan("/nonexistent/program", {"program"}), ENOENT},
      {SpawnPlan("no-such-program-on-the-path", {"x"}).search_path(), ENOENT},
      // Without the search, a bare name is a path in the current folder.
      {SpawnPlan("sh", {"sh", "-c", "exit 0"}), ENOENT},
      {SpawnPlan("/dev/null", {"null"}), EACCES},
  };
  const int descriptors = open_descriptors();
  for (const Case& c : cases) {
    SpawnPlan plan = c.plan;
    auto spawned = plan.output_pipe({STDOUT_FILENO}).output_pipe({3}).spawn();
    const auto* failure = std::get_if<SpawnFailure>(&spawned);
    CHECK(failure != nullptr);
    CHECK_EQ(failure->error, c.error);
    CHECK_EQ(open_descriptors(), descriptors);
    CHECK(no_children_left());
  }
  Process found = started(SpawnPlan("sh", {"sh", "-c", "exit 4"}).search_path());
  CHECK_EQ(end_text(found.wait()), "exited 4");

  // A descriptor beyond the process's limit cannot be given to the child:
  // the action that names it is refused, and so is the spawn.
  rlimit before{};
  CHECK(::getrlimit(RLIMIT_NOFILE, &before) == 0);
  const rlimit low{64, before.rlim_max};
  CHECK(::setrlimit(RLIMIT_NOFILE, &low) == 0);
  auto beyond = shell("exit 0").null_device({64}).spawn();
  CHECK(::setrlimit(RLIMIT_NOFILE, &before) == 0);
  const auto* refused = std::get_if<SpawnFailure>(&beyond);
  CHECK(refused != nullptr);
  CHECK_EQ(refused->error, EBADF);
}

SERVICE_TEST(await_end_leaves_the_ended_child_its_id_until_wait) {
  Process child = started(shell("exit 6"));
  const pid_t pid = child.id();
  child.await_end();
  siginfo_t info{};
  CHECK_EQ(::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT), 0);
  CHECK_EQ(info.si_pid, pid);
  CHECK_EQ(end_text(child.wait()), "exited 6");
  CHECK(reaped(pid));
}

// The child's whole environment, as a program that adds nothing to it
// lists it: ours and the plan's variable, and nothing after them.
SERVICE_TEST(a_child_has_our_whole_environment_and_no_more) {
  const auto sorted = [](std::vector<std::string> entries) {
    std::sort(entries.begin(), entries.end());
    return entries;
  };
  std::vector<std::string> expected{"PROCESS_TEST_ADDED=x"};
  for (char** entry = environ; *entry != nullptr; ++entry) expected.emplace_back(*entry);
  Process child = started(SpawnPlan("/usr/bin/env", {"env", "-0"})
                              .output_pipe({STDOUT_FILENO})
                              .environment_variable("PROCESS_TEST_ADDED", "x"));
  const std::string listing = child.read_until_end(std::nullopt).texts.front();
  CHECK(child.wait().succeeded());
  std::vector<std::string> listed;
  for (std::size_t start = 0, end; (end = listing.find('\0', start)) != std::string::npos;
       start = end + 1) {
    listed.push_back(listing.substr(start, end - start));
  }
  CHECK(sorted(listed) == sorted(expected));
}

SERVICE_TEST(a_child_has_our_environment_with_the_variables_its_plan_sets) {
  ::setenv("PROCESS_TEST_KEPT", "ours", 1);
  ::setenv("PROCESS_TEST_REPLACED", "ours", 1);
  const char* script = "env | grep '^PROCESS_TEST_' | sort";
  Process child = started(shell(script)
                              .output_pipe({STDOUT_FILENO})
                              .environment_variable("PROCESS_TEST_REPLACED", "the plan's")
                              .environment_variable("PROCESS_TEST_ADDED", "a=b"));
  CHECK_EQ(child.read_until_end(std::nullopt).texts.front(),
           "PROCESS_TEST_ADDED=a=b\nPROCESS_TEST_KEPT=ours\nPROCESS_TEST_REPLACED=the plan's\n");
  CHECK(child.wait().succeeded());
  ::unsetenv("PROCESS_TEST_KEPT");
  ::unsetenv("PROCESS_TEST_REPLACED");
}

SERVICE_TEST(a_plan_sends_a_descriptor_to_a_file_and_leaves_variables_out) {
  ::setenv("PROCESS_TEST_LEFT_OUT", "ours", 1);
  char folder[] = "/tmp/process_tests.XXXXXX";
  CHECK(::mkdtemp(folder) != nullptr);
  const std::string path = std::string(folder) + "/out";
  std::ofstream(path) << "what was there before, longer than what replaces it\n";
  Process child = started(shell("echo written; env | grep -c '^PROCESS_TEST_LEFT_OUT=' >&2")
                              .output_file(STDOUT_FILENO, path)
                              .output_pipe({STDERR_FILENO})
                              .without_environment_variable("PROCESS_TEST_LEFT_OUT"));
  CHECK_EQ(child.read_until_end(std::nullopt).texts, std::vector<std::string>{"0\n"});
  CHECK_EQ(end_text(child.wait()), "exited 1");  // grep found no line
  std::ifstream written(path);
  CHECK_EQ(std::string(std::istreambuf_iterator<char>(written), {}), "written\n");

  // A file that cannot be opened keeps the child from starting.
  auto refused = shell("exit 0").output_file(STDOUT_FILENO, path + "/not-a-folder").spawn();
  const auto* failure = std::get_if<SpawnFailure>(&refused);
  CHECK(failure != nullptr);
  CHECK_EQ(failure->error, ENOTDIR);
  ::unlink(path.c_str());
  ::rmdir(folder);
  ::unsetenv("PROCESS_TEST_LEFT_OUT");
}

SERVICE_TEST(a_plan_sets_the_childs_signal_mask_and_default_actions) {
  // SIGUSR1 blocked and SIGUSR2 ignored here, as a parent may leave them.
  sigset_t usr1;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &usr1, &before);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction usr2_before {};
  sigaction(SIGUSR2, &ignore, &usr2_before);
  // What the child's /proc/self/status says of the two: "USR1 blocked, USR2 ignored".
  const auto signals_of_child = [](SpawnPlan plan) {
    Process child = started(plan.output_pipe({STDOUT_FILENO}));
    const std::string status = child.read_until_end(std::nullopt).texts.front();
    CHECK(child.wait().succeeded());
    const auto has = [&](const char* field, int signal) {
      const auto at = status.find(field);
      CHECK(at != std::string::npos);
      return (std::stoull(status.substr(at + 7), nullptr, 16) >> (signal - 1) & 1) != 0;
    };
    std::string text;
    for (const auto& [signal, name] : {std::pair(SIGUSR1, "USR1"), std::pair(SIGUSR2, "USR2")}) {
      if (has("SigBlk:", signal)) text += std::string(text.empty() ? "" : ", ") + name + " blocked";
      if (has("SigIgn:", signal)) text += std::string(text.empty() ? "" : ", ") + name + " ignored";
    }
    return text;
  };
  // Not through the shell, which sets its mask itself.
  const SpawnPlan cat("/bin/cat", {"cat", "/proc/self/status"});
  sigset_t none;
  sigemptyset(&none);
  const std::string inherited = signals_of_child(cat);
  const std::string set = signals_of_child(SpawnPlan(cat).signal_mask(none));
  const std::string defaults = signals_of_child(SpawnPlan(cat).default_signals({SIGUSR2}));
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  sigaction(SIGUSR2, &usr2_before, nullptr);
  CHECK_EQ(inherited, "USR1 blocked, USR2 ignored");
  CHECK_EQ(set, "USR2 ignored");
  CHECK_EQ(defaults, "USR1 blocked");
}

constexpr harness::TestDescriptor TEST_REGISTRY[] = {
    SERVICE_TEST_ENTRY(a_child_ends_as_its_process_did, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(a_child_has_only_the_descriptors_its_plan_names, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(a_child_has_our_environment_with_the_variables_its_plan_sets,
                       harness::TestKind::unit),
    SERVICE_TEST_ENTRY(a_child_has_our_whole_environment_and_no_more, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(a_child_without_a_process_descriptor_is_still_seen_to_end,
                       harness::TestKind::unit),
    SERVICE_TEST_ENTRY(a_deadline_ends_a_sleeping_child, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(a_pipe_made_where_the_child_wants_other_descriptors_still_reaches_it,
                       harness::TestKind::unit),
    SERVICE_TEST_ENTRY(a_plan_sends_a_descriptor_to_a_file_and_leaves_variables_out,
                       harness::TestKind::unit),
    SERVICE_TEST_ENTRY(a_plan_sets_the_childs_signal_mask_and_default_actions,
                       harness::TestKind::unit),
    SERVICE_TEST_ENTRY(a_process_keeps_its_descriptors_off_a_closed_standard_input,
                       harness::TestKind::unit),
    SERVICE_TEST_ENTRY(a_program_that_cannot_start_fails_with_its_errno_and_leaves_nothing,
                       harness::TestKind::unit),
    SERVICE_TEST_ENTRY(await_end_leaves_the_ended_child_its_id_until_wait, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(output_comes_whole_from_every_pipe_at_once, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(reading_ends_with_the_child_though_its_own_children_hold_the_pipe,
                       harness::TestKind::unit),
    SERVICE_TEST_ENTRY(the_null_device_is_read_and_written, harness::TestKind::unit),
};
static_assert(harness::in_name_order<TEST_REGISTRY>);

int main(int argc, char** argv) { return harness::test_main(argc, argv, TEST_REGISTRY); }
