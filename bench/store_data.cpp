/*
 * Builds deterministic recipients, packages and items, plus shuffled identifiers to look up, and
 * keeps one finished set per item count. A request goes through a cache to the builder, which
 * creates recipients first because packages copy their identifiers, then items, which copy package
 * identifiers. Each identifier is computed from a kind and an index alone, so the data needs no
 * random source except for the order of lookups.
 */
#include "store_data.hpp"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <random>

namespace bench {
namespace {

// With values 1 to 4, index * 4 + kind differs for each pair: item 0 mixes 3, absent identifier 0
// mixes 4. A fifth kind would share its input with kRecipientId at the next index.
enum IdentifierKind : std::uint32_t { kRecipientId = 1, kPackageId, kItemId, kAbsentItemId };

// Each step is reversible modulo 2^64, so distinct inputs give distinct results.
std::uint64_t mix(std::uint64_t value) {
  value += 0x9e3779b97f4a7c15;
  value = (value ^ (value >> 30)) * 0xbf58476d1ce4e5b9;
  value = (value ^ (value >> 27)) * 0x94d049bb133111eb;
  return value ^ (value >> 31);
}

StoreData build(std::size_t item_count) {
  StoreData data;
  data.recipients.reserve(kRecipients);
  for (std::size_t r = 0; r < kRecipients; ++r) {
    data.recipients.push_back(service::db::Recipient{
        .recipient_id = identifier(kRecipientId, r),
        .github_item_id = "gh-item-" + std::to_string(r),
        .discord_username = "recipient_" + std::to_string(r),
        .unresolved_fields = {"shopify_customer_id"},
    });
  }
  data.packages.reserve(kPackages);
  for (std::size_t p = 0; p < kPackages; ++p) {
    data.packages.push_back(service::db::Package{
        .package_id = identifier(kPackageId, p),
        .recipient_id = data.recipients[p / kPackagesPerRecipient].recipient_id,
        .shipment_status = "Not Shipped",
    });
  }
  data.items.reserve(item_count);
  for (std::size_t i = 0; i < item_count; ++i) {
    std::optional<std::string> product;
    // Even items have a product, odd ones none. As kPackages is even, a package's items are all
    // alike: items 2 and 1002 both land in package 2 with a product.
    if (i % 2 == 0) product = "gid://shopify/Product/" + std::to_string(1'000'000'000 + i);
    data.items.push_back(service::db::Item{
        .item_id = identifier(kItemId, i),
        .package_id = data.packages[i % kPackages].package_id,
        .display_name = "Prototype headset, unit " + std::to_string(i),
        .shopify_product_id = std::move(product),
    });
    data.lookup_order.push_back(data.items.back().item_id);
    data.absent_ids.push_back(identifier(kAbsentItemId, i));
  }
  // Seeding with the size repeats the same orders on each run; the second shuffle continues the
  // engine's sequence.
  std::mt19937_64 shuffle_source(item_count);
  std::shuffle(data.lookup_order.begin(), data.lookup_order.end(), shuffle_source);
  std::shuffle(data.absent_ids.begin(), data.absent_ids.end(), shuffle_source);
  return data;
}

}  // namespace

std::string identifier(std::uint32_t kind, std::uint64_t index) {
  const std::uint64_t high = mix(index * 4 + kind);
  const std::uint64_t low = mix(high);
  // The text takes 36 characters and a terminator. Kind 3, index 10 ends in "00030000000a"; only
  // the low 16 bits of kind and 32 of index appear there.
  char text[40];
  std::snprintf(text, sizeof text, "%08x-%04x-4%03x-%04x-%04x%08llx",
                static_cast<unsigned>(high >> 32), static_cast<unsigned>(high >> 16) & 0xffff,
                static_cast<unsigned>(high) & 0xfff, static_cast<unsigned>(low >> 48) & 0xffff,
                kind & 0xffff, static_cast<unsigned long long>(index & 0xffffffff));
  return text;
}

const StoreData& store_data(std::size_t item_count) {
  static std::map<std::size_t, std::unique_ptr<StoreData>> built;
  auto& slot = built[item_count];
  // If build throws, the slot stays null and the next call for this size tries again.
  if (!slot) slot = std::make_unique<StoreData>(build(item_count));
  return *slot;
}

}  // namespace bench
