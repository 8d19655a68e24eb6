// A test's child process: the same executable, started by its parent's
// ChildProcessExecutor to run exactly one test in process and tell the parent
// how it ended.
//
// The parent starts it as
//
//   PROGRAM <kChildMarker> <parent's process id> <test name>
//
// with standard input on /dev/null, standard output and standard error on
// what captures the test's output, and kRecordFd on a pipe of its own. The
// marker starts with a control character, so no one types it by accident,
// and it is no option of the command line: --help never shows it.
//
// The child runs the test on its main thread, named after the test, with
// the C stdio streams unbuffered so that whatever the test writes reaches the
// parent in the order written, and a crash loses none of it. Its failure
// reports hold back the backtrace hint (failure_report.hpp). When the test
// has ended, whatever the verdict, it writes one ChildRecord to kRecordFd and
// exits with status 0; if the record never comes, the test did not end: the
// process died or exited within it. The child dies with its parent's thread
// that started it, so a parent killed outright leaves no test running.
#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "harness/descriptor.hpp"

namespace harness::internal {

inline constexpr std::string_view kChildMarker = "\x01run-one-test-for-parent";
inline constexpr int kRecordFd = 3;

// How the test ended, as the child tells its parent.
struct ChildRecord {
  bool passed = false;
  bool wants_backtrace_hint = false;  // its failure would carry the hint if first
  std::chrono::nanoseconds duration{0};
  std::string failure_message;  // when !passed
};

std::string encode_record(const ChildRecord& record);
// Absent when `text` is not a whole record.
std::optional<ChildRecord> decode_record(std::string_view text);

// The arguments that start the child for `test_name`, `program` first.
std::vector<std::string> child_arguments(std::string_view program, int parent_pid,
                                         std::string_view test_name);

// When `arguments` are a child's, runs the test they name and returns the
// exit status; otherwise absent, and nothing happened. Status kExitFailure
// when the arguments are malformed or no test of `registry` has the name.
std::optional<int> run_as_test_child(std::span<const std::string_view> arguments,
                                     Registry registry);

}  // namespace harness::internal
