// SqliteStore: the store's operations on an in-memory SQLite database with
// the schema of MIGRATION_0001, the store a user would otherwise pick, which
// the store benchmark measures beside Repository for information.
//
// Every operation runs statements prepared once, when the store is made. A
// write takes the repository's steps: it looks the identifier up, then
// inserts a new one at version 1, updates a stored one in place when the
// caller names its version (moving the version on), or reports the
// conflict and changes nothing. (One upsert statement returning the version
// measured slower here.) Reads build records from rows; the aggregate load
// uses the schema's two indexes, as a user of the schema would.
//
// The schema lacks two columns the workloads need: `items` has none for an
// item's `is_active` and `image_hint`. The store adds both, for itself only,
// after applying the migration, so that an item round-trips whole and
// deactivation and the active-only reads touch a real column. It adds no
// index: the repository keeps none for activity either. The fields that have
// no column otherwise (a recipient's further attributes) are not stored, and
// `ownership_mode`, which has no field, is written as the empty text.
//
// Callers group operations into transactions with begin() and commit(); an
// operation outside one runs in a transaction of its own. Failures of SQLite
// throw std::runtime_error with its message. Benchmark code: it promises
// nothing beyond what the benchmark checks.
//
// Threading: like a repository, a store belongs to one thread at a time, so
// its connection is opened without SQLite's own mutexes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/db/records.hpp"
#include "service/db/upsert_outcome.hpp"

namespace bench {

class SqliteStore {
 public:
  // An empty database with the schema applied and every statement prepared.
  SqliteStore();
  ~SqliteStore();
  SqliteStore(const SqliteStore&) = delete;
  SqliteStore& operator=(const SqliteStore&) = delete;

  // Opens a transaction; REQUIRES: none is open.
  void begin();
  // Ends the open transaction, keeping its changes.
  void commit();

  // Versioned writes, with the outcomes of Repository's.
  [[nodiscard]] service::db::UpsertOutcome upsert_recipient(service::db::Recipient record,
                                                            std::int64_t expected_version);
  [[nodiscard]] service::db::UpsertOutcome upsert_package(service::db::Package record,
                                                          std::int64_t expected_version);
  [[nodiscard]] service::db::UpsertOutcome upsert_item(service::db::Item record,
                                                       std::int64_t expected_version);

  // True when the item exists; it is inactive afterwards.
  [[nodiscard]] bool deactivate_item(std::string_view item_id);

  [[nodiscard]] std::optional<service::db::Item> load_item(std::string_view item_id);

  // The recipient, its packages and their active items; absent when no
  // recipient has the identifier.
  [[nodiscard]] std::optional<service::db::RecipientAggregate> load_recipient_aggregate(
      std::string_view recipient_id);

  [[nodiscard]] std::vector<service::db::Item> load_all_active_items();

 private:
  struct Connection;
  std::unique_ptr<Connection> connection_;
};

}  // namespace bench
