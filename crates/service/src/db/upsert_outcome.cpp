/*
 * Turns write outcomes into text: streaming an outcome formats it through the variant's visitor,
 * where overload resolution picks the formatter of the struct held, and both formatters share one
 * helper for their fields.
 */
#include "service/db/upsert_outcome.hpp"

#include <charconv>
#include <ostream>
#include <string_view>

namespace service::db {
namespace {

// Appends `name: value`, the value in signed decimal without grouping.
void append_field(std::string& out, std::string_view name, std::int64_t value) {
  // 20 characters hold the longest value, "-9223372036854775808".
  char digits[20];
  // No terminating null is written, so `end` alone marks where the digits stop: for -1 it is
  // `digits + 2`, and the append takes exactly those two characters.
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out += name;
  out += ": ";
  out.append(digits, end);
}

}  // namespace

std::string to_string(const Updated& updated) {
  std::string out = "Updated { ";
  append_field(out, "new_version", updated.new_version);
  out += " }";
  return out;
}

std::string to_string(const Conflict& conflict) {
  std::string out = "Conflict { ";
  append_field(out, "expected", conflict.expected);
  out += ", ";
  append_field(out, "actual", conflict.actual);
  out += " }";
  return out;
}

std::string to_string(const UpsertOutcome& outcome) {
  return std::visit([](const auto& fields) { return to_string(fields); }, outcome.as_variant());
}

std::ostream& operator<<(std::ostream& out, const UpsertOutcome& outcome) {
  return out << to_string(outcome);
}

}  // namespace service::db
