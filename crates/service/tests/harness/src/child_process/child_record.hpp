// What a test's child process and its parent exchange: the arguments that
// start the child for one test, and the record the child sends back on
// kRecordFd once the test has ended.
//
// The parent starts the child as
//
//   PROGRAM <kChildMarker> <parent's process id> <test name>
//
// The marker starts with a control character, so no one types it by
// accident, and it is no option of the command line: --help never shows it.
//
// The record is two lines, then the failure text to its end:
//
//   P|F  H|-  <duration in nanoseconds>\n<failure location>\n<failure text>
//
// (passed or failed, whether the failure would carry the backtrace hint;
// the location empty when the failure has none).
// A record cut short, as a child that dies while writing leaves it, is
// read as none.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace harness::internal {

inline constexpr std::string_view kChildMarker = "\x01run-one-test-for-parent";
inline constexpr int kRecordFd = 3;

// How the test ended, as the child tells its parent.
struct ChildRecord {
  bool passed = false;
  bool wants_backtrace_hint = false;  // its failure would carry the hint if first
  std::chrono::nanoseconds duration{0};
  std::string failure_message;   // when !passed
  std::string failure_location;  // "PATH:LINE:COLUMN", or empty
};

std::string encode_record(const ChildRecord& record);
// Absent when `text` is not a whole record.
std::optional<ChildRecord> decode_record(std::string_view text);

// The arguments that start the child for `test_name`, `program` first.
std::vector<std::string> child_arguments(std::string_view program, int parent_pid,
                                         std::string_view test_name);

}  // namespace harness::internal
