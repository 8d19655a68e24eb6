// JsonObject: builds one JSON object, member by member, as a single line of
// text. Strings go through json_string, so any bytes give valid JSON.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace harness::internal {

class JsonObject {
 public:
  JsonObject& text(std::string_view key, std::string_view value);
  JsonObject& number(std::string_view key, std::uint64_t value);
  JsonObject& boolean(std::string_view key, bool value);
  // Seconds as a JSON number with microsecond precision ("0.001250").
  JsonObject& seconds(std::string_view key, std::chrono::nanoseconds value);
  // The object with its closing brace and a line break.
  [[nodiscard]] std::string line() const { return (body_.empty() ? "{" : body_) + "}\n"; }

 private:
  JsonObject& member(std::string_view key, std::string_view json_value);
  std::string body_;
};

}  // namespace harness::internal
