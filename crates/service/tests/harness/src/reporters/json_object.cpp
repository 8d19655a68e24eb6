/*
 * Builds a JSON object as text: the typed methods turn their value into JSON, and `member` appends
 * it after its key.
 */
#include "reporters/json_object.hpp"

#include "text/escapes.hpp"
#include "text/numbers.hpp"

namespace harness::internal {

JsonObject& JsonObject::member(std::string_view key, std::string_view json_value) {
  // An empty body means no member yet, so the first call opens the brace; `line()` supplies the
  // closing one.
  body_ += body_.empty() ? "{" : ",";
  body_ += json_string(key);
  body_ += ':';
  body_ += json_value;
  return *this;
}

JsonObject& JsonObject::text(std::string_view key, std::string_view value) {
  return member(key, json_string(value));
}

JsonObject& JsonObject::number(std::string_view key, std::uint64_t value) {
  return member(key, std::to_string(value));
}

JsonObject& JsonObject::boolean(std::string_view key, bool value) {
  return member(key, value ? "true" : "false");
}

JsonObject& JsonObject::seconds(std::string_view key, std::chrono::nanoseconds value) {
  return member(key, seconds_text(value, 6));
}

}  // namespace harness::internal
