// FloorStore: the repository's design on plain std::unordered_map with
// std::hash, the floor that the store benchmark holds Repository to.
//
// It keeps the same four maps and runs the same steps for every operation
// (one try_emplace per write, the version check, the overflow check, the
// scans of the two reads), so the only difference the benchmark sees is the
// hash: std::hash is fixed, unkeyed and cheap, and anyone who chooses the
// identifiers can make them collide. It is benchmark code and makes no
// promises beyond that.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "service/db/records.hpp"
#include "service/db/repository.hpp"
#include "service/db/upsert_outcome.hpp"

namespace bench {

class FloorStore {
 public:
  template <class Value>
  using Map = std::unordered_map<std::string, Value>;

  [[nodiscard]] service::db::UpsertOutcome upsert_recipient(service::db::Recipient record,
                                                            std::int64_t expected_version) {
    return write(recipients_, &service::db::Recipient::recipient_id, std::move(record),
                 expected_version);
  }
  [[nodiscard]] service::db::UpsertOutcome upsert_package(service::db::Package record,
                                                          std::int64_t expected_version) {
    return write(packages_, &service::db::Package::package_id, std::move(record), expected_version);
  }
  [[nodiscard]] service::db::UpsertOutcome upsert_item(service::db::Item record,
                                                       std::int64_t expected_version) {
    return write(items_, &service::db::Item::item_id, std::move(record), expected_version);
  }

  [[nodiscard]] bool deactivate_item(const std::string& item_id) {
    const auto found = items_.find(item_id);
    if (found == items_.end()) return false;
    found->second.is_active = false;
    return true;
  }

  [[nodiscard]] std::optional<service::db::Item> load_item(const std::string& item_id) const {
    const auto found = items_.find(item_id);
    if (found == items_.end()) return std::nullopt;
    return found->second;
  }

  [[nodiscard]] std::optional<service::db::RecipientAggregate> load_recipient_aggregate(
      const std::string& recipient_id) const {
    const auto found = recipients_.find(recipient_id);
    if (found == recipients_.end()) return std::nullopt;
    service::db::RecipientAggregate aggregate{found->second, {}, {}};
    for (const auto& [key, package] : packages_) {
      if (package.recipient_id == recipient_id) aggregate.packages.push_back(package);
    }
    std::vector<std::string_view> package_ids;
    package_ids.reserve(aggregate.packages.size());
    for (const auto& package : aggregate.packages) package_ids.push_back(package.package_id);
    for (const auto& [key, item] : items_) {
      if (std::ranges::find(package_ids, item.package_id) != package_ids.end() && item.is_active) {
        aggregate.items.push_back(item);
      }
    }
    return aggregate;
  }

  [[nodiscard]] std::vector<service::db::Item> load_all_active_items() const {
    std::vector<service::db::Item> active;
    for (const auto& [key, item] : items_) {
      if (item.is_active) active.push_back(item);
    }
    return active;
  }

 private:
  template <class Record>
  static service::db::UpsertOutcome write(Map<Record>& collection, std::string Record::*id,
                                          Record record, std::int64_t expected_version) {
    const auto [slot, inserted] = collection.try_emplace(record.*id);
    Record& stored = slot->second;
    if (inserted) {
      record.version = 1;
      stored = std::move(record);
      return service::db::Updated{1};
    }
    if (stored.version != expected_version) {
      return service::db::Conflict{expected_version, stored.version};
    }
    std::int64_t version = 0;
    if (__builtin_add_overflow(stored.version, std::int64_t{1}, &version)) {
      throw std::overflow_error("attempt to add with overflow");
    }
    record.version = version;
    stored = std::move(record);
    return service::db::Updated{version};
  }

  Map<service::db::Recipient> recipients_;
  Map<service::db::Package> packages_;
  Map<service::db::Item> items_;
  Map<std::vector<service::db::ListEntry>> entry_lists_;
};

}  // namespace bench
