/*
 * Builds the text of a JSON object in body_, member by member in call order; the typed methods
 * format their value and pass it to member, which returns the object for chaining.
 */
#include "harness/reporters/json_object.hpp"

#include "harness/reporters/text_escape.hpp"
#include "harness/time_limits.hpp"

namespace harness {

// Inserts json_value verbatim, so it must already be valid JSON; just the key is escaped here.
JsonObject& JsonObject::member(std::string_view key, std::string_view json_value) {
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
  std::string text = seconds_text(value, 6);
  text.pop_back();  // the unit letter
  return member(key, text);
}

}  // namespace harness
