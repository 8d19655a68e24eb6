// What a test's child process and its parent exchange: the arguments and
// the variable that start the child for one test, and the record the child
// sends back once the test has ended.
//
// The parent starts the child as
//
//   PROGRAM <kChildMarker> <parent's process id> <test name>
//
// with kParentVariable set to "<parent's process id>:<token>", the token
// being the parent's own for the run (16 hexadecimal digits, drawn at
// random). The marker starts with a control character and is no option of
// the command line (--help never shows it), but it is the variable that
// makes the child: an executable given the marker without it runs as it
// would with any other argument, and one with the variable that does not
// name its actual parent refuses. The child takes the variable out of its
// environment before the test runs, so the test's own processes never see
// it.
//
// The record comes on kRecordFd, which the child moves up to a descriptor
// that ordinary code, taking the lowest free one, does not land on. It is a
// header line, then the failure's location and text, of the lengths the
// header gives:
//
//   <token> P|F|S H|- <duration in ns> <location bytes> <text bytes>\n<location><text>
//
// (passed, failed or skipped, whether the failure would carry the backtrace
// hint; the location empty when the failure has none; for a skipped test
// the text is the skip's reason). Without the token no
// bytes make a record, so a stray write (a test writing on a descriptor
// not its own, before the record or after it) cannot pass for one; the
// last whole record with the token counts, and a record cut short, as a
// child that dies while writing leaves it, is none.
//
// A child started for a death check (death_check.hpp) is given, after the
// test's name, kDeathCheckPrefix and a letter for each death check the test
// reached before it, 'h' for one that held and 'f' for one that failed, and
// sends events instead of a record, each
//
//   <token> <kind> <text bytes>\n<text>
//
// the kinds being reached (the statement is about to run; its standard
// error starts after a line of the token alone), returned and threw (the
// statement did not end the process; threw's text names what it threw), and
// sanitizer (a sanitizer reported an error; the text is its summary line).
//
// A child that finds, once the test has ended, that the test closed the
// record's descriptor (or opened another file on it) sends nothing and
// exits with kRecordClosedStatus, which names that loss to the parent.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace harness::internal {

inline constexpr std::string_view kChildMarker = "\x01run-one-test-for-parent";
inline constexpr const char* kParentVariable = "SERVICE_TEST_PARENT";
// Where the record's pipe is when the child starts, before it moves it.
inline constexpr int kRecordFd = 3;
// The child's exit status when the test closed the record's descriptor.
inline constexpr int kRecordClosedStatus = 82;

// How the test ended, as the child tells its parent.
struct ChildRecord {
  bool passed = false;
  bool wants_backtrace_hint = false;  // its failure would carry the hint if first
  std::chrono::nanoseconds duration{0};
  std::string failure_message;   // when !passed
  std::string failure_location;  // "PATH:LINE:COLUMN", or empty
  bool skipped = false;          // then not passed, and failure_message is the reason
};

// The events a death check's child sent.
enum class DeathEvent { reached, returned, threw, sanitizer };
struct DeathEvents {
  bool reached = false;
  bool returned = false;
  std::optional<std::string> threw;      // what the statement threw
  std::optional<std::string> sanitizer;  // the sanitizer's summary line
};

// The room an event's header takes at most.
inline constexpr std::size_t kDeathEventHeaderRoom = 64;
// Writes the header of an event whose text has `text_size` bytes into
// `out`, which has kDeathEventHeaderRoom bytes, and gives its length.
// Async-signal-safe: a sanitizer's report may come from anywhere.
// REQUIRES: `token` is a token.
std::size_t death_event_header(char* out, std::string_view token, DeathEvent event,
                               std::size_t text_size) noexcept;
// Every whole event with `token` in `text`.
DeathEvents decode_death_events(std::string_view text, std::string_view token);

// A new run's token: random, 16 hexadecimal digits.
std::string draw_token();

std::string encode_record(const ChildRecord& record, std::string_view token);
// The last whole record in `text` that carries `token`; absent when there
// is none.
std::optional<ChildRecord> decode_record(std::string_view text, std::string_view token);

inline constexpr std::string_view kDeathCheckPrefix = "death-check:";

// The arguments that start the child for `test_name`, `program` first, and
// for the death check after those that came out as `earlier_death_checks`
// says, when given.
std::vector<std::string> child_arguments(
    std::string_view program, int parent_pid, std::string_view test_name,
    std::optional<std::string_view> earlier_death_checks = std::nullopt);
// The earlier death checks' letters that `argument` gives; absent when it
// is not of that form.
std::optional<std::string_view> parse_death_check_argument(std::string_view argument);
// The value of kParentVariable for a child of `parent_pid`.
std::string parent_variable_value(int parent_pid, std::string_view token);

// What a child takes from kParentVariable's value: its parent's process id
// and the run's token; absent when `value` is not of that form.
struct ParentOfChild {
  std::uint64_t pid = 0;
  std::string token;
};
std::optional<ParentOfChild> parse_parent_variable(std::string_view value);

}  // namespace harness::internal
