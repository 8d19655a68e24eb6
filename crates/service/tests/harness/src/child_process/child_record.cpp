/*
 * Writes and reads the texts that pass between a test's process and its parent: the record of the
 * result, the events of a death check, the child's arguments and the variable that names the
 * parent. Records and events open with the run's token and a space, then give the size of each
 * text that follows, so that a reader can pick them out of other output and notice one that was
 * cut short. Malformed input is skipped or gives an absent value. Each writer and its reader must
 * keep the same field order.
 */
#include "child_process/child_record.hpp"

#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <ctime>

#include "text/numbers.hpp"

namespace harness::internal {
namespace {

// Sixteen hexadecimal digits, exactly the 64 bits that draw_token draws.
constexpr std::size_t kTokenLength = 16;

// The kinds of DeathEvent, in its order.
constexpr std::array<std::string_view, 4> kDeathEventKinds = {"reached", "returned", "threw",
                                                              "sanitizer"};

// Takes lower-case digits only, as draw_token writes them. The length test also refuses an empty
// token, which a search would find at every position.
bool is_token(std::string_view text) {
  if (text.size() != kTokenLength) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// The next field of a header, up to `separator`, taken off its front.
std::optional<std::string_view> take_field(std::string_view& header, char separator) {
  // From "PH 1500 7 3" a space takes off PH and leaves "1500 7 3". When the separator is missing,
  // the header stays as it was.
  const auto end = header.find(separator);
  if (end == std::string_view::npos) return std::nullopt;
  const std::string_view field = header.substr(0, end);
  header.remove_prefix(end + 1);
  return field;
}

std::optional<std::uint64_t> take_number(std::string_view& header, char separator) {
  const auto field = take_field(header, separator);
  if (!field) return std::nullopt;
  // The field is already off the header when it turns out not to be a number, so a caller can't
  // try it again as something else.
  const auto parsed = parse_whole_number(*field);
  if (!parsed) return std::nullopt;
  return *parsed;
}

// The record whose header starts at `text`'s front, just after the token
// and its space; absent when it is not whole.
std::optional<ChildRecord> record_at(std::string_view text) {
  // "P- 1500 0 0" and a newline read as a passed test without the hint, 1500 nanoseconds long,
  // with empty location and message.
  const auto flags = take_field(text, ' ');
  if (!flags || flags->size() != 2) return std::nullopt;
  const char verdict = (*flags)[0];
  if ((verdict != 'P' && verdict != 'F' && verdict != 'S') ||
      ((*flags)[1] != 'H' && (*flags)[1] != '-')) {
    return std::nullopt;
  }
  const auto nanoseconds = take_number(text, ' ');
  const auto location_size = take_number(text, ' ');
  const auto message_size = take_number(text, '\n');
  // The sizes are compared by subtraction because the sum of two huge ones could wrap around. With
  // 10 bytes left and a location of 4, the message may take up to 6. The location is tested first,
  // so the subtraction can't go below zero.
  if (!nanoseconds || !location_size || !message_size ||
      *nanoseconds > static_cast<std::uint64_t>(INT64_MAX) || *location_size > text.size() ||
      *message_size > text.size() - *location_size) {
    return std::nullopt;
  }
  ChildRecord record;
  record.passed = verdict == 'P';
  record.skipped = verdict == 'S';
  record.wants_backtrace_hint = (*flags)[1] == 'H';
  // The limit of INT64_MAX above keeps this cast from turning a large count negative.
  record.duration = std::chrono::nanoseconds(static_cast<std::int64_t>(*nanoseconds));
  record.failure_location = std::string(text.substr(0, *location_size));
  // Bytes after the message are ignored, so other output may follow a record.
  record.failure_message = std::string(text.substr(*location_size, *message_size));
  return record;
}

}  // namespace

std::string draw_token() {
  std::uint64_t value = 0;
  // GRND_NONBLOCK makes the call fail instead of waiting while the system has no entropy yet.
  if (::getrandom(&value, sizeof value, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof value)) {
    // No entropy yet: different enough between runs for a token that only
    // has to keep stray writes from reading as a record.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // Seconds fill the upper half and nanoseconds the lower, and the process id is mixed in from
    // bit 16 up, so two processes that read the same time still get different values.
    value = (static_cast<std::uint64_t>(now.tv_sec) << 32) ^
            static_cast<std::uint64_t>(now.tv_nsec) ^
            (static_cast<std::uint64_t>(::getpid()) << 16);
  }
  std::string token(kTokenLength, '0');
  // Fills the digits from the last to the first, four bits each, and keeps leading zeros: 0x2f
  // gives fourteen zeros and then 2f.
  for (std::size_t i = kTokenLength; i-- > 0; value >>= 4)
    token[i] = "0123456789abcdef"[value & 15];
  return token;
}

// A failed test with the hint, 1500 nanoseconds, the location "a.cpp:7" and the message "bad"
// gives the token, " FH 1500 7 3", a newline and "a.cpp:7bad". Sizes count bytes, so both texts
// may hold spaces and newlines.
std::string encode_record(const ChildRecord& record, std::string_view token) {
  std::string text(token);
  text += ' ';
  // Passed wins if both flags are set, so a decoded record never has both.
  text += record.passed ? 'P' : record.skipped ? 'S' : 'F';
  text += record.wants_backtrace_hint ? 'H' : '-';
  text += ' ';
  text += std::to_string(record.duration.count());
  text += ' ';
  text += std::to_string(record.failure_location.size());
  text += ' ';
  text += std::to_string(record.failure_message.size());
  text += '\n';
  text += record.failure_location;
  text += record.failure_message;
  return text;
}

std::optional<ChildRecord> decode_record(std::string_view text, std::string_view token) {
  if (!is_token(token)) return std::nullopt;
  std::optional<ChildRecord> last;
  // The search goes on one byte past the start of each match, not past the record, so a broken
  // record can't hide a whole one behind it. The last whole record is the one returned.
  for (auto at = text.find(token); at != std::string_view::npos; at = text.find(token, at + 1)) {
    const std::string_view rest = text.substr(at + token.size());
    if (rest.empty() || rest.front() != ' ') continue;
    if (auto record = record_at(rest.substr(1))) last = std::move(record);
  }
  return last;
}

std::vector<std::string> child_arguments(std::string_view program, int parent_pid,
                                         std::string_view test_name,
                                         std::optional<std::string_view> earlier_death_checks) {
  std::vector<std::string> arguments{std::string(program), std::string(kChildMarker),
                                     std::to_string(parent_pid), std::string(test_name)};
  // An empty value still adds the argument, with nothing after the prefix; only an absent one
  // leaves it out.
  if (earlier_death_checks) {
    arguments.push_back(std::string(kDeathCheckPrefix) += *earlier_death_checks);
  }
  return arguments;
}

std::optional<std::string_view> parse_death_check_argument(std::string_view argument) {
  if (!argument.starts_with(kDeathCheckPrefix)) return std::nullopt;
  const std::string_view letters = argument.substr(kDeathCheckPrefix.size());
  // Letters other than h and f make the argument invalid. No letters at all is valid and gives an
  // empty view, which differs from an absent one. The view points into the argument, so that must
  // outlive it.
  if (letters.find_first_not_of("hf") != std::string_view::npos) return std::nullopt;
  return letters;
}

// Writes straight into the caller's buffer, without allocating, and returns the length; no null
// character is added. The buffer needs kDeathEventHeaderRoom bytes, and the event's text is left
// for the caller to send after the header.
std::size_t death_event_header(char* out, std::string_view token, DeathEvent event,
                               std::size_t text_size) noexcept {
  char* at = std::copy(token.begin(), token.end(), out);
  const std::string_view kind = kDeathEventKinds[static_cast<std::size_t>(event)];
  *at++ = ' ';
  at = std::copy(kind.begin(), kind.end(), at);
  *at++ = ' ';
  // One byte is held back so that the closing newline still has its place.
  at = std::to_chars(at, out + kDeathEventHeaderRoom - 1, text_size).ptr;
  *at++ = '\n';
  return static_cast<std::size_t>(at - out);
}

// Gathers the events of each kind in one pass. Where a kind with a text comes twice, the later
// text replaces the earlier one, and an invalid token gives a result with no events set.
DeathEvents decode_death_events(std::string_view text, std::string_view token) {
  DeathEvents events;
  if (!is_token(token)) return events;
  for (auto at = text.find(token); at != std::string_view::npos; at = text.find(token, at + 1)) {
    std::string_view rest = text.substr(at + token.size());
    if (rest.empty() || rest.front() != ' ') continue;
    rest.remove_prefix(1);
    const auto kind = take_field(rest, ' ');
    const auto size = take_number(rest, '\n');
    // A size beyond what is left means that the event was cut short, so it is skipped and the
    // search goes on.
    if (!kind || !size || *size > rest.size()) continue;
    const std::string event_text(rest.substr(0, *size));
    // After the token, "threw 3", a newline and "bad" set threw to bad. A kind that is not in the
    // table changes nothing.
    if (*kind == kDeathEventKinds[0]) events.reached = true;
    if (*kind == kDeathEventKinds[1]) events.returned = true;
    if (*kind == kDeathEventKinds[2]) events.threw = event_text;
    if (*kind == kDeathEventKinds[3]) events.sanitizer = event_text;
  }
  return events;
}

// Process 1234 gives "1234:" followed by the token, the form that parse_parent_variable splits at
// the colon.
std::string parent_variable_value(int parent_pid, std::string_view token) {
  return std::to_string(parent_pid) + ':' + std::string(token);
}

std::optional<ParentOfChild> parse_parent_variable(std::string_view value) {
  const auto colon = value.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto pid = parse_whole_number(value.substr(0, colon));
  const std::string_view token = value.substr(colon + 1);
  // A token can't contain a colon, so a value with a second one is refused here.
  if (!pid || !is_token(token)) return std::nullopt;
  return ParentOfChild{*pid, std::string(token)};
}

}  // namespace harness::internal
