// The signals a run was started with are its tests': a test and the
// programs it starts see SIGPIPE as the run got it, on threads and in child
// processes alike, while the harness's own write to a pipe nobody reads is
// still the run's io error, never a silent end. Driven against the signal
// fixture, whose tests check what SIGPIPE does to the programs they start.

#include <iostream>
#include <string>
#include <vector>

#include "fixture_run.hpp"
#include "service/harness/checks.hpp"
#include "service/harness/test_case.hpp"
#include "service/harness/test_main.hpp"

namespace {

using fixture::fixture_command;
using fixture::FixtureRun;
using fixture::Tests;

// `command` with `prefix` before it.
std::vector<std::string> after(std::vector<std::string> prefix,
                               const std::vector<std::string>& command) {
  prefix.insert(prefix.end(), command.begin(), command.end());
  return prefix;
}

// A shell script that runs its arguments with standard output, or with
// standard error (its output then going to the script's standard output),
// on a pipe whose reading end has closed before they start, and writes
// their exit status after what they wrote. The reader closes its end, then
// says so through a FIFO, which the writer waits on.
std::string into_a_pipe_nobody_reads(bool errors) {
  const std::string run =
      errors ? R"("$@" 2>&1 >&3; echo "status $?" >&3)" : R"("$@"; echo "status $?" >&2)";
  return R"(dir=$(mktemp -d) && mkfifo "$dir/closed" || exit 1
exec 3>&1
{ read line <"$dir/closed"; )" +
         run + R"(; } | { exec 0<&-; echo >"$dir/closed"; }
rm -r "$dir")";
}

}  // namespace

SERVICE_TEST(tests_and_their_programs_see_sigpipe_as_the_run_was_started_with) {
  for (const Tests tests : {Tests::on_threads, Tests::in_child_processes}) {
    for (const char* sigpipe : {"default", "ignored"}) {
      const bool ignored = std::string(sigpipe) == "ignored";
      std::cout << "case: SIGPIPE " << sigpipe << ", "
                << (tests == Tests::on_threads ? "on threads" : "in child processes") << '\n';
      const auto command = fixture_command(SIGNAL_FIXTURE, tests, {});
      FixtureRun run(ignored ? after({"/usr/bin/env", "--ignore-signal=PIPE"}, command) : command,
                     FixtureRun::Errors::with_output, {{"FIXTURE_SIGPIPE", sigpipe}});
      const FixtureRun::Ended ended = run.finish();
      std::cout << ended.out;
      CHECK(ended.out.find("test result: ok. 2 passed;") != std::string::npos);
      CHECK_EQ(ended.status, 0);
    }
  }
}

SERVICE_TEST(a_report_to_a_pipe_nobody_reads_is_the_runs_io_error) {
  for (const Tests tests : {Tests::on_threads, Tests::in_child_processes}) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--list"}, {"--exact", "a_pipeline_ends_as_in_a_shell"}}) {
      std::cout << "case: " << arguments.front() << ", "
                << (tests == Tests::on_threads ? "on threads" : "in child processes") << '\n';
      FixtureRun run(after({"/bin/sh", "-c", into_a_pipe_nobody_reads(false), "sh"},
                           fixture_command(SIGNAL_FIXTURE, tests, arguments)));
      const FixtureRun::Ended ended = run.finish();
      CHECK_EQ(ended.err, "error: io error when listing tests: Broken pipe\nstatus 101\n");
      CHECK_EQ(ended.status, 0);
    }
  }
}

// With capture off, a failed test's report goes to standard error; a pipe
// there whose reader has gone refuses it, and the run goes on to its end.
SERVICE_TEST(a_failure_report_to_a_pipe_nobody_reads_ends_nothing) {
  for (const Tests tests : {Tests::on_threads, Tests::in_child_processes}) {
    std::cout << "case: " << (tests == Tests::on_threads ? "on threads" : "in child processes")
              << '\n';
    FixtureRun run(after({"/bin/sh", "-c", into_a_pipe_nobody_reads(true), "sh"},
                         fixture_command(SIGNAL_FIXTURE, tests,
                                         {"--no-capture", "-Zunstable-options", "--format", "json",
                                          "--ignored", "--exact", "fails"})));
    const FixtureRun::Ended ended = run.finish();
    std::cout << ended.out;
    // The test failed as it did, its process (on threads, the run's) alive.
    CHECK(ended.out.find(R"("outcome":"failed",)") != std::string::npos);
    // The line of the failed check (its column is the compiler's).
    CHECK(ended.out.find(R"("failure":"assertion failed: false","failure_location":)"
                         R"("crates/service/tests/harness_tests/signal_fixture_tests.cpp:77:)") !=
          std::string::npos);
    CHECK(ended.out.ends_with("}\nstatus 101\n"));
  }
}

// A test that ends the process with exit() or quick_exit() on threads: the
// crash line is written from the test's thread, where SIGPIPE is the test's,
// and a pipe on standard error whose reader has gone must not end the
// process before it ends with the line's status.
SERVICE_TEST(an_exit_whose_line_meets_a_pipe_nobody_reads_still_ends_with_101) {
  for (const char* test : {"exits_with_status_0", "quick_exits"}) {
    std::cout << "case: " << test << '\n';
    FixtureRun run(after({"/bin/sh", "-c", into_a_pipe_nobody_reads(true), "sh"},
                         fixture_command(HOSTILE_FIXTURE, Tests::on_threads, {"--exact", test})));
    const FixtureRun::Ended ended = run.finish();
    CHECK(ended.out.ends_with("status 101\n"));
  }
}

constexpr harness::TestDescriptor TEST_REGISTRY[] = {
    SERVICE_TEST_ENTRY(a_failure_report_to_a_pipe_nobody_reads_ends_nothing,
                       harness::TestKind::unit),
    SERVICE_TEST_ENTRY(a_report_to_a_pipe_nobody_reads_is_the_runs_io_error,
                       harness::TestKind::unit),
    SERVICE_TEST_ENTRY(an_exit_whose_line_meets_a_pipe_nobody_reads_still_ends_with_101,
                       harness::TestKind::unit),
    SERVICE_TEST_ENTRY(tests_and_their_programs_see_sigpipe_as_the_run_was_started_with,
                       harness::TestKind::unit),
};
static_assert(harness::in_name_order<TEST_REGISTRY>);

int main(int argc, char** argv) { return harness::test_main(argc, argv, TEST_REGISTRY); }
