// The records the store benchmark writes and looks up, built once per size
// and shared by every benchmark of that size, so that ours and the floor see
// exactly the same identifiers in the same order.
//
// Identifiers are UUID-shaped (36 bytes), like the service's own, so each is
// a heap-allocated string and the hash reads five 8-byte words of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "service/db/records.hpp"

namespace bench {

// Every data set spreads its items over this many packages, addressed to
// kRecipients recipients with kPackagesPerRecipient packages each.
inline constexpr std::size_t kPackages = 1000;
inline constexpr std::size_t kPackagesPerRecipient = 10;
inline constexpr std::size_t kRecipients = kPackages / kPackagesPerRecipient;

struct StoreData {
  std::vector<service::db::Recipient> recipients;  // kRecipients
  std::vector<service::db::Package> packages;      // kPackages; package p is recipient p / 10's
  std::vector<service::db::Item> items;            // N; item i is in package i % kPackages
  std::vector<std::string> lookup_order;           // the N item identifiers, shuffled
  std::vector<std::string> absent_ids;             // N identifiers no item has
};

// The data set of `item_count` items, built on first use. Not thread-safe.
const StoreData& store_data(std::size_t item_count);

// A UUID-shaped identifier: pseudo-random hex with `kind` and `index` in the
// last group, so identifiers of different (kind, index) never coincide.
std::string identifier(std::uint32_t kind, std::uint64_t index);

}  // namespace bench
