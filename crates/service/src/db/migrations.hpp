// Schema migrations of the component's relational store, as SQL text for
// SQLite 3.
//
// MIGRATION_0001 creates the tables `recipients`, `packages` and `items` and
// an index on each of the two reference columns (`packages.recipient_id`,
// `items.package_id`). Every statement is guarded by IF NOT EXISTS, so
// applying the text to a store that already has the schema changes nothing.
// The text is ASCII with CRLF line ends. It is fixed byte for byte: a store
// that applied it has run exactly these bytes, so the schema changes through
// a new migration, never by editing this one.
//
// Nothing in the persistence layer executes these texts; the in-memory
// repository keeps no tables.
#pragma once

#include <string_view>

namespace service::db {

inline constexpr std::string_view MIGRATION_0001 =
    "CREATE TABLE IF NOT EXISTS recipients (\r\n"
    "  recipient_id TEXT PRIMARY KEY,\r\n"
    "  github_item_id TEXT NULL,\r\n"
    "  shopify_customer_id TEXT NULL,\r\n"
    "  discord_username TEXT NULL,\r\n"
    "  discord_user_id TEXT NULL,\r\n"
    "  unresolved_fields TEXT NOT NULL DEFAULT '',\r\n"
    "  version INTEGER NOT NULL DEFAULT 1\r\n"
    ");\r\n"
    "\r\n"
    "CREATE TABLE IF NOT EXISTS packages (\r\n"
    "  package_id TEXT PRIMARY KEY,\r\n"
    "  recipient_id TEXT NOT NULL,\r\n"
    "  shipment_status TEXT NULL,\r\n"
    "  latest_note TEXT NULL,\r\n"
    "  unresolved_fields TEXT NOT NULL DEFAULT '',\r\n"
    "  version INTEGER NOT NULL DEFAULT 1\r\n"
    ");\r\n"
    "\r\n"
    "CREATE TABLE IF NOT EXISTS items (\r\n"
    "  item_id TEXT PRIMARY KEY,\r\n"
    "  package_id TEXT NOT NULL,\r\n"
    "  display_name TEXT NOT NULL,\r\n"
    "  ownership_mode TEXT NOT NULL,\r\n"
    "  shopify_product_id TEXT NULL,\r\n"
    "  version INTEGER NOT NULL DEFAULT 1\r\n"
    ");\r\n"
    "\r\n"
    "CREATE INDEX IF NOT EXISTS idx_packages_recipient_id ON packages(recipient_id);\r\n"
    "CREATE INDEX IF NOT EXISTS idx_items_package_id ON items(package_id);\r\n"
    "\r\n";

static_assert(MIGRATION_0001.size() == 928, "MIGRATION_0001 is fixed at 928 bytes");

}  // namespace service::db
