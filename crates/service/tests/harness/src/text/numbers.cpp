#include "text/numbers.hpp"

#include <charconv>
#include <cstdio>

namespace harness::internal {

std::variant<std::uint64_t, NumberError> parse_whole_number(std::string_view text) {
  if (text.empty()) return NumberError::empty;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error == std::errc::result_out_of_range) return NumberError::too_large;
  if (error != std::errc() || end != text.data() + text.size()) return NumberError::not_a_number;
  return value;
}

std::string number_error_text(NumberError error, std::string_view subject) {
  std::string text(subject);
  switch (error) {
    case NumberError::empty: return text + " is empty";
    case NumberError::too_large: return text + " is too large";
    case NumberError::not_a_number: break;
  }
  return text + " is not a whole number";
}

std::string seconds_text(std::chrono::nanoseconds duration, int decimals) {
  char buffer[48];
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
