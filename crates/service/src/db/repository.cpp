#include "service/db/repository.hpp"

#include <algorithm>
#include <utility>

#include "service/fatal/fatal_error.hpp"
#include "service/fatal/source_location.hpp"

namespace service::db {
namespace {

// `version + 1`, or a fatal error at the caller's position: that position is
// the addition the report should point at.
std::int64_t next_version(std::int64_t version, SourceLocation where = SourceLocation::current()) {
  std::int64_t next = 0;
  if (__builtin_add_overflow(version, std::int64_t{1}, &next)) raise_add_overflow(where);
  return next;
}

// The versioned write shared by the three record kinds; `id` names the field
// that keys `Record` in `collection`.
template <class Record>
UpsertOutcome versioned_write(KeyedMap<Record>& collection, std::string Record::*id, Record record,
                              std::int64_t expected_version) {
  // One lookup serves every case: the key is copied only if a node is made.
  const auto [slot, inserted] = collection.try_emplace(record.*id);
  Record& stored = slot->second;
  if (inserted) {
    // A first write succeeds whatever the caller expected.
    record.version = 1;
    stored = std::move(record);
    return Updated{1};
  }
  if (stored.version != expected_version) {
    return Conflict{expected_version, stored.version};
  }
  // Computed before anything is touched, so an overflow leaves the stored
  // record exactly as it was.
  const std::int64_t version = next_version(stored.version);
  // The version the caller offered is never trusted; the store assigns it.
  record.version = version;
  stored = std::move(record);
  return Updated{version};
}

}  // namespace

Repository::Repository() : Repository(KeyedHash(fresh_hash_key())) {}

// A bucket hint of 0 (any other, 1 too, allocates) keeps creation free of allocation.
Repository::Repository(const KeyedHash& hash)
    : recipients(0, hash), packages(0, hash), items(0, hash), entry_lists(0, hash) {}

UpsertOutcome Repository::upsert_recipient(Recipient record, std::int64_t expected_version) {
  return versioned_write(recipients, &Recipient::recipient_id, std::move(record), expected_version);
}

UpsertOutcome Repository::upsert_package(Package record, std::int64_t expected_version) {
  return versioned_write(packages, &Package::package_id, std::move(record), expected_version);
}

UpsertOutcome Repository::upsert_item(Item record, std::int64_t expected_version) {
  return versioned_write(items, &Item::item_id, std::move(record), expected_version);
}

bool Repository::deactivate_item(std::string_view item_id) {
  const auto found = items.find(item_id);
  if (found == items.end()) return false;
  found->second.is_active = false;
  return true;
}

std::optional<Item> Repository::load_item(std::string_view item_id) const {
  const auto found = items.find(item_id);
  if (found == items.end()) return std::nullopt;
  return found->second;
}

std::optional<RecipientAggregate> Repository::load_recipient_aggregate(
    std::string_view recipient_id) const {
  const auto found = recipients.find(recipient_id);
  if (found == recipients.end()) return std::nullopt;

  RecipientAggregate aggregate{found->second, {}, {}};
  for (const auto& [key, package] : packages) {
    if (package.recipient_id == recipient_id) aggregate.packages.push_back(package);
  }
  // Views into the copies just made: they live until the aggregate does, and
  // a recipient has few packages, so a linear search beats building a set.
  std::vector<std::string_view> package_ids;
  package_ids.reserve(aggregate.packages.size());
  for (const Package& package : aggregate.packages) package_ids.push_back(package.package_id);

  for (const auto& [key, item] : items) {
    if (std::ranges::find(package_ids, item.package_id) != package_ids.end() && item.is_active) {
      aggregate.items.push_back(item);
    }
  }
  return aggregate;
}

std::vector<Item> Repository::load_all_active_items() const {
  std::vector<Item> active;
  for (const auto& [key, item] : items) {
    if (item.is_active) active.push_back(item);
  }
  return active;
}

}  // namespace service::db
