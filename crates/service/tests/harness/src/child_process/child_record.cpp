#include "child_process/child_record.hpp"

#include <cstdint>
#include <variant>

#include "text/whole_number.hpp"

namespace harness::internal {

std::string encode_record(const ChildRecord& record) {
  std::string text;
  text += record.passed ? 'P' : 'F';
  text += record.wants_backtrace_hint ? 'H' : '-';
  text += std::to_string(record.duration.count());
  text += '\n';
  text += record.failure_location;
  text += '\n';
  text += record.failure_message;
  return text;
}

std::optional<ChildRecord> decode_record(std::string_view text) {
  const auto line_end = text.find('\n');
  if (text.size() < 3 || line_end == std::string_view::npos) return std::nullopt;
  ChildRecord record;
  if (text[0] != 'P' && text[0] != 'F') return std::nullopt;
  if (text[1] != 'H' && text[1] != '-') return std::nullopt;
  const auto nanoseconds = parse_whole_number(text.substr(2, line_end - 2));
  const auto* count = std::get_if<std::uint64_t>(&nanoseconds);
  if (count == nullptr || *count > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
  record.passed = text[0] == 'P';
  record.wants_backtrace_hint = text[1] == 'H';
  record.duration = std::chrono::nanoseconds(static_cast<std::int64_t>(*count));
  const auto location_end = text.find('\n', line_end + 1);
  if (location_end == std::string_view::npos) return std::nullopt;
  record.failure_location = std::string(text.substr(line_end + 1, location_end - line_end - 1));
  record.failure_message = std::string(text.substr(location_end + 1));
  return record;
}

std::vector<std::string> child_arguments(std::string_view program, int parent_pid,
                                         std::string_view test_name) {
  return {std::string(program), std::string(kChildMarker), std::to_string(parent_pid),
          std::string(test_name)};
}

}  // namespace harness::internal
