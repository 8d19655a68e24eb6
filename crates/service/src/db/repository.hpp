// Repository: the in-memory store of the persistence layer.
//
// It keeps recipients, packages and items, each kind in a hash map of its own
// keyed by the record's identifier, and accepts writes under optimistic
// versioning: a write names the version the caller believes is stored, and
// is either accepted (the record gets the next version) or refused with both
// versions reported. Nothing is ever removed; the one change outside
// versioning is `deactivate_item`.
//
// Keys are exact texts: byte for byte, case-sensitive, no trimming; the empty
// text is a key like any other. The three kinds are independent, so one text
// may name a recipient, a package and an item at once. References between
// records (a package's recipient, an item's package) are never checked.
//
// Ownership: writes take their record by value and keep it whatever the
// outcome; a caller that wants to keep a record passes a copy. Reads return
// deep copies that the caller owns and that later writes do not touch.
//
// Enumeration order: lists come back in the order the maps enumerate their
// records, which is arbitrary. It follows from the writes' order and from
// hashes under the repository's own random key, so it may differ between
// repositories and runs, and it may as well repeat: a few records are most
// often listed alike. Nothing may depend on it, either way.
//
// Threading: no locks. A repository belongs to one thread at a time; writes
// and `deactivate_item` need exclusive access, reads may share it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "service/db/keyed_hash.hpp"
#include "service/db/records.hpp"
#include "service/db/upsert_outcome.hpp"

namespace service::db {

// A map from identifier to `Value`, searchable by std::string_view.
template <class Value>
using KeyedMap = std::unordered_map<std::string, Value, KeyedHash, std::equal_to<>>;

// An entry of a named list kept beside the records. No operation reads or
// writes these lists yet; they exist so the store's shape is settled.
struct ListEntry {
  std::string entry_id;
  std::string subject_id;
  std::optional<std::string> label{};
  std::optional<std::string> note{};
  std::string state;
};

class Repository {
 public:
  // An empty repository with a fresh hash key. Cheap: no system call.
  Repository();

  // Versioned writes. With `record` keyed by its identifier field
  // (`recipient_id`, `package_id`, `item_id`):
  //   - nothing stored under the key: stores `record` at version 1 and
  //     returns Updated{1}, whatever `expected_version` says;
  //   - stored at `expected_version`: replaces every field of the stored
  //     record with `record`'s, at the stored version plus one, and returns
  //     Updated with that version;
  //   - stored at any other version: changes nothing and returns
  //     Conflict{expected_version, stored version}.
  // The `version` carried by `record` is ignored.
  // Fatal: raises service::FatalError ("attempt to add with overflow") when
  // the stored version is INT64_MAX and matches; nothing changes then.
  [[nodiscard]] UpsertOutcome upsert_recipient(Recipient record, std::int64_t expected_version);
  [[nodiscard]] UpsertOutcome upsert_package(Package record, std::int64_t expected_version);
  [[nodiscard]] UpsertOutcome upsert_item(Item record, std::int64_t expected_version);

  // Sets `is_active` of the stored item to false, leaving its version and
  // every other field as they are. Returns true when the item exists (also
  // when it was already inactive), false when no item has that identifier.
  [[nodiscard]] bool deactivate_item(std::string_view item_id);

  // A copy of the stored item, active or not; absent when none has the
  // identifier.
  [[nodiscard]] std::optional<Item> load_item(std::string_view item_id) const;

  // Absent when no recipient has the identifier, even if stored packages
  // name it. Otherwise a copy of the recipient, copies of every stored
  // package whose `recipient_id` is the identifier (a recipient without
  // packages gets an empty list), and copies of the active items whose
  // `package_id` is one of those packages'. Items of other recipients'
  // packages, or of packages never stored, are never included.
  [[nodiscard]] std::optional<RecipientAggregate> load_recipient_aggregate(
      std::string_view recipient_id) const;

  // Copies of every active item, whether or not its package is stored;
  // empty when there are none.
  [[nodiscard]] std::vector<Item> load_all_active_items() const;

 private:
  // Lets tests reach states no sequence of writes can, such as a stored
  // version of INT64_MAX. Defined only in test sources.
  friend class RepositoryTestPeer;

  explicit Repository(const KeyedHash& hash);

  KeyedMap<Recipient> recipients;
  KeyedMap<Package> packages;
  KeyedMap<Item> items;
  KeyedMap<std::vector<ListEntry>> entry_lists;
};

}  // namespace service::db
