// Record builders and small read helpers for the persistence-layer tests.
//
// Builders return fresh records with version 0 and every field the test does
// not care about left at its default. `full_recipient` sets every field to a
// value derived from `tag` (the flag to true), so two recipients with
// different tags differ in every text and a field lost in the store shows.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "service/db/records.hpp"

namespace persistence_tests {

inline service::db::Recipient make_recipient(std::string recipient_id) {
  return service::db::Recipient{.recipient_id = std::move(recipient_id)};
}

inline service::db::Package make_package(std::string package_id, std::string recipient_id) {
  return service::db::Package{.package_id = std::move(package_id),
                              .recipient_id = std::move(recipient_id)};
}

inline service::db::Item make_item(std::string item_id, std::string package_id,
                                   bool is_active = true) {
  return service::db::Item{.item_id = std::move(item_id),
                           .package_id = std::move(package_id),
                           .display_name = "Thing",
                           .is_active = is_active};
}

inline service::db::Recipient full_recipient(const std::string& recipient_id,
                                             const std::string& tag) {
  const auto text = [&tag](std::string_view field) { return tag + "-" + std::string(field); };
  return service::db::Recipient{
      .recipient_id = recipient_id,
      .github_item_id = text("github"),
      .shopify_customer_id = text("shopify"),
      .extra_text_1 = text("extra-1"),
      .discord_username = text("discord"),
      .discord_user_id = text("discord-id"),
      .unresolved_fields = {text("unresolved-1"), text("unresolved-2")},
      .extra_flagged_text = {.flag = true, .text = text("flagged")},
      .extra_text_slot = {.text = text("slot")},
      .version = 42,
      .extra_text_2 = text("extra-2"),
      .extra_text_3 = text("extra-3"),
      .extra_text_4 = text("extra-4"),
      .extra_list_1 = {text("list-1")},
      .extra_list_2 = {text("list-2a"), text("list-2b")},
  };
}

// Every field of a recipient but its version, for whole-record comparison.
inline auto fields_but_version(const service::db::Recipient& r) {
  return std::tie(r.recipient_id, r.github_item_id, r.shopify_customer_id, r.extra_text_1,
                  r.discord_username, r.discord_user_id, r.unresolved_fields,
                  r.extra_flagged_text.flag, r.extra_flagged_text.text, r.extra_text_slot.text,
                  r.extra_text_2, r.extra_text_3, r.extra_text_4, r.extra_list_1, r.extra_list_2);
}

// The identifiers of `records` in ascending order, since reads promise none.
template <class Record>
std::vector<std::string> sorted_ids(const std::vector<Record>& records, std::string Record::*id) {
  std::vector<std::string> ids;
  for (const Record& record : records) ids.push_back(record.*id);
  std::ranges::sort(ids);
  return ids;
}

}  // namespace persistence_tests
