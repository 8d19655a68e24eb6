// A test's child process: the same executable, started by its parent's
// ChildProcessExecutor with the arguments and the variable of
// child_record.hpp to run exactly one test in process and tell the parent
// how it ended.
//
// Standard input is on /dev/null, standard output and standard error on
// what captures the test's output, and kRecordFd on a pipe of its own,
// which the child moves up before the test runs.
//
// The child runs the test on its main thread, named after the test, with
// the C stdio streams unbuffered so that whatever the test writes reaches the
// parent in the order written, and a crash loses none of it. Its failure
// reports hold back the backtrace hint (outcome/backtrace_hint.hpp). When the test
// has ended, whatever the verdict, it writes one ChildRecord on the record's
// pipe and exits with status 0, or, when the test closed that pipe, with
// kRecordClosedStatus; if neither comes, the test did not end: the process
// died or exited within it. The child dies with its parent's thread that
// started it, so a parent killed outright leaves no test running.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "child_process/child_record.hpp"
#include "service/harness/descriptor.hpp"

namespace harness::internal {

// When `arguments` are a child's and kParentVariable is set, runs the test
// they name (for the death check they number, when they do:
// death_check.hpp) and returns the exit status; otherwise absent, and nothing
// happened. Status kExitFailure when the arguments are malformed, the
// variable does not name this process's parent, no record pipe is there, or
// no test of `registry` has the name.
std::optional<int> run_as_test_child(std::span<const std::string_view> arguments,
                                     Registry registry);

// Runs `test` for `parent` and returns the exit status, as above: what a
// child ends in however it was made, started with these arguments or forked
// by a fork server (fork_server.hpp). With `death_check`, it runs the body
// up to that death check and its statement instead. REQUIRES: standard
// input, output and error and kRecordFd set up as above, and no other thread.
int run_as_test_child(const TestDescriptor& test, const ParentOfChild& parent,
                      std::optional<std::string_view> death_check = std::nullopt);

}  // namespace harness::internal
