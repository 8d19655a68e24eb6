// The records of the persistence layer: recipients (people who receive
// shipments), packages (one shipment each) and items (one good inside a
// package), the two small values a recipient carries, and the result of
// loading a recipient together with its packages and active items.
//
// Records are plain aggregates with public fields. Each owns all of its texts
// and lists, so copying one duplicates everything and the copy shares nothing
// with its source. Records refer to each other by identifier text only; no
// reference is checked. Identifiers are compared byte for byte everywhere.
//
// Callers build records with `version` 0. The repository stamps the version
// when it stores a record and ignores the one offered with it.
//
// Fields that usually start out empty have default member initialisers, so
// designated initialisers may leave them out; identity and name texts have
// none, so forgetting one is a compiler warning.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace service::db {

// A flag with an optional text, carried by a recipient.
struct FlaggedText {
  bool flag = false;
  std::optional<std::string> text{};
};

// An optional text carried by a recipient.
struct TextSlot {
  std::optional<std::string> text{};
};

// A person who receives packages, cross-referenced to GitHub, Shopify and
// Discord. `extra_*` fields are stored and copied with the record but read by
// no operation of the persistence layer.
struct Recipient {
  std::string recipient_id;
  std::optional<std::string> github_item_id{};
  std::optional<std::string> shopify_customer_id{};
  std::optional<std::string> extra_text_1{};
  std::optional<std::string> discord_username{};
  std::optional<std::string> discord_user_id{};
  // Names of fields whose values are still missing; supplied by the caller,
  // never derived from the optional fields.
  std::vector<std::string> unresolved_fields{};
  FlaggedText extra_flagged_text{};
  TextSlot extra_text_slot{};
  std::int64_t version = 0;
  std::optional<std::string> extra_text_2{};
  std::optional<std::string> extra_text_3{};
  std::optional<std::string> extra_text_4{};
  std::vector<std::string> extra_list_1{};
  std::vector<std::string> extra_list_2{};
};

// One shipment, addressed to the recipient named by `recipient_id`.
struct Package {
  std::string package_id;
  std::string recipient_id;
  std::optional<std::string> shipment_status{};  // free text, e.g. "Not Shipped"
  std::optional<std::string> latest_note{};
  std::vector<std::string> unresolved_fields{};
  std::int64_t version = 0;
};

// One good inside the package named by `package_id`.
struct Item {
  std::string item_id;
  std::string package_id;
  std::string display_name;
  // Global-id form, e.g. "gid://shopify/Product/55"; absent while unmapped.
  std::optional<std::string> shopify_product_id{};
  std::optional<std::string> image_hint{};
  // Inactive items are left out of the aggregate load and the active listing.
  bool is_active = true;
  std::int64_t version = 0;
};

// A recipient with copies of its packages and of the active items in them.
// Both lists are in the repository's enumeration order, which is arbitrary.
struct RecipientAggregate {
  Recipient recipient;
  std::vector<Package> packages;
  std::vector<Item> items;
};

}  // namespace service::db
