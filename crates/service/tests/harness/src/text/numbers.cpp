/*
 * Reads and writes numbers without regard to the locale when parsing, through std::from_chars, and
 * with snprintf when formatting durations. The parser reports failure as an Error whose message
 * starts with the caller's subject.
 */
#include "text/numbers.hpp"

#include <charconv>
#include <cstdio>

namespace harness::internal {

namespace {

// `subject` and what is wrong with it: "the index is empty".
Error number_error(std::string_view subject, std::string_view why) {
  std::string message(subject);
  message += why;
  return {std::move(message)};
}

}  // namespace

Result<std::uint64_t> parse_whole_number(std::string_view text, std::string_view subject) {
  if (text.empty()) return number_error(subject, " is empty");
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Tested before the check for leftovers, so an overlong run of digits followed by a letter
  // counts as too large.
  if (error == std::errc::result_out_of_range) return number_error(subject, " is too large");
  // from_chars stops at the first character it cannot use: "12x" yields 12 with `end` at the "x",
  // hence the second test.
  if (error != std::errc() || end != text.data() + text.size()) {
    return number_error(subject, " is not a whole number");
  }
  return value;
}

std::string seconds_text(std::chrono::nanoseconds duration, int decimals) {
  char buffer[48];
  // snprintf cuts the text to 47 characters if many decimals are asked for.
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals,
                std::chrono::duration<double>(duration).count());
  return buffer;
}

std::string counted(std::size_t count, std::string_view singular) {
  std::string text = std::to_string(count) + " " + std::string(singular);
  if (count != 1) text += 's';
  return text;
}

}  // namespace harness::internal
