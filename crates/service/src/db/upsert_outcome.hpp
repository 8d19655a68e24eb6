// UpsertOutcome: the result of a versioned write, either `Updated` (the write
// was accepted and the record now carries `new_version`) or `Conflict` (the
// caller's expected version was not the stored one; nothing changed).
//
// Outcomes are small values: copy them freely. Two outcomes are equal when
// they are the same variant with equal fields; no ordering is defined. A bare
// `Updated` or `Conflict` converts to an outcome, so `outcome == Updated{1}`
// reads as it should.
//
// Text form, used by failure reports: the variant name, then the fields as
// "name: value" in signed decimal, e.g. "Updated { new_version: 1 }" and
// "Conflict { expected: -1, actual: 1 }".
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <variant>

namespace service::db {

struct Updated {
  std::int64_t new_version;

  friend bool operator==(const Updated&, const Updated&) = default;
};

struct Conflict {
  std::int64_t expected;  // what the caller passed
  std::int64_t actual;    // what is stored

  friend bool operator==(const Conflict&, const Conflict&) = default;
};

class [[nodiscard]] UpsertOutcome {
 public:
  using Variant = std::variant<Updated, Conflict>;

  constexpr UpsertOutcome(Updated updated) noexcept : value_(updated) {}
  constexpr UpsertOutcome(Conflict conflict) noexcept : value_(conflict) {}

  // The `Updated` fields, or null when this is a conflict.
  [[nodiscard]] constexpr const Updated* updated() const noexcept {
    return std::get_if<Updated>(&value_);
  }
  // The `Conflict` fields, or null when the write was accepted.
  [[nodiscard]] constexpr const Conflict* conflict() const noexcept {
    return std::get_if<Conflict>(&value_);
  }
  // The underlying variant, for std::visit.
  [[nodiscard]] constexpr const Variant& as_variant() const noexcept { return value_; }

  friend bool operator==(const UpsertOutcome&, const UpsertOutcome&) = default;

 private:
  Variant value_;
};

// "Updated { new_version: <n> }".
std::string to_string(const Updated& updated);
// "Conflict { expected: <e>, actual: <a> }".
std::string to_string(const Conflict& conflict);
// The text form of whichever variant `outcome` holds.
std::string to_string(const UpsertOutcome& outcome);

std::ostream& operator<<(std::ostream& out, const UpsertOutcome& outcome);

}  // namespace service::db
