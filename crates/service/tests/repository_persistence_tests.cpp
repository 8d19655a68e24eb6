// The persistence suite: the schema text, versioned writes, round trips and
// the active-item filters, each test against a repository of its own.

#include <optional>
#include <string>
#include <vector>

#include "service/db/migrations.hpp"
#include "service/db/records.hpp"
#include "service/db/repository.hpp"
#include "service/harness/checks.hpp"
#include "service/harness/test_case.hpp"
#include "service/harness/test_main.hpp"

namespace {

using service::db::Conflict;
using service::db::Item;
using service::db::MIGRATION_0001;
using service::db::Package;
using service::db::Recipient;
using service::db::Repository;
using service::db::Updated;
using service::db::UpsertOutcome;

// A recipient with partial data: no Shopify customer yet, and the unresolved
// list names exactly that field.
Recipient sample_recipient() {
  // Designated initializers have to follow the order in which Recipient declares its fields, so a
  // new field goes in at its declared place. recipient_id is the key the aggregate tests load by,
  // and sample_package() repeats it.
  return Recipient{
      .recipient_id = "uuid-recipient-1",
      .github_item_id = "gh-item-123",
      .shopify_customer_id = std::nullopt,
      .extra_text_1 = std::nullopt,
      .discord_username = "demo_user",
      .discord_user_id = "123456789",
      .unresolved_fields = {"shopify_customer_id"},
      .extra_flagged_text = {},
      .extra_text_slot = {},
      .version = 0,
      .extra_text_2 = std::nullopt,
      .extra_text_3 = std::nullopt,
      .extra_text_4 = std::nullopt,
      .extra_list_1 = {},
      .extra_list_2 = {},
  };
}

// Addressed to the sample recipient.
Package sample_package() {
  // The recipient_id must stay equal to the one in sample_recipient(): it is the link by which
  // load_recipient_aggregate finds this package and, through it, the items.
  return Package{
      .package_id = "uuid-package-1",
      .recipient_id = "uuid-recipient-1",
      .shipment_status = "Not Shipped",
      .latest_note = "Initial package",
      .unresolved_fields = {},
      .version = 0,
  };
}

// Inside the sample package.
Item sample_item() {
  // The package_id ties this item to sample_package(), and is_active is true so that the
  // aggregate, which leaves out inactive items, still holds it.
  return Item{
      .item_id = "uuid-item-1",
      .package_id = "uuid-package-1",
      .display_name = "Prototype Headset",
      .shopify_product_id = std::nullopt,
      .image_hint = std::nullopt,
      .is_active = true,
      .version = 0,
  };
}

// An item of a package that is never stored, as several tests write.
Item loose_item(std::string item_id, std::string display_name, bool is_active) {
  // Both strings are taken by value and moved into the record. A test that needs the item inside
  // an aggregate has to replace package_id afterwards, since "pkg-1" belongs to no stored package.
  return Item{
      .item_id = std::move(item_id),
      .package_id = "pkg-1",
      .display_name = std::move(display_name),
      .shopify_product_id = std::nullopt,
      .image_hint = std::nullopt,
      .is_active = is_active,
      .version = 0,
  };
}

// What a first write with expected version 0 gives: the stored version becomes 1. It is typed as
// UpsertOutcome, not Updated, so that the checks compare two outcomes of the same type.
const UpsertOutcome kFirstVersion = Updated{1};

}  // namespace

// Only the schema text is searched and no statement is run. The match is exact, so a change of
// case or spacing in these statements fails the test just as a missing table does.
SERVICE_TEST(migration_applies_clean_contains_all_phase_tables) {
  CHECK(MIGRATION_0001.contains("CREATE TABLE IF NOT EXISTS recipients"));
  CHECK(MIGRATION_0001.contains("CREATE TABLE IF NOT EXISTS packages"));
  CHECK(MIGRATION_0001.contains("CREATE TABLE IF NOT EXISTS items"));
}

SERVICE_TEST(repository_conflict_detects_stale_versions) {
  Repository repo;
  Recipient recipient = sample_recipient();
  CHECK_EQ(repo.upsert_recipient(recipient, 0), kFirstVersion);

  // The kept record still carries version 0: it is now stale.
  recipient.discord_username = "changed";
  // The first write left the stored version at 1, so expecting 0 again gives Conflict with
  // expected 0 and actual 1.
  CHECK_EQ(repo.upsert_recipient(std::move(recipient), 0),
           UpsertOutcome(Conflict{.expected = 0, .actual = 1}));
}

SERVICE_TEST(repository_persistence_tests_persist_mixed_mapping_and_partial_data) {
  Repository repo;
  CHECK_EQ(repo.upsert_recipient(sample_recipient(), 0), kFirstVersion);
  CHECK_EQ(repo.upsert_package(sample_package(), 0), kFirstVersion);
  CHECK_EQ(repo.upsert_item(sample_item(), 0), kFirstVersion);
  // The copy needs an id of its own: under "uuid-item-1", already at version 1, a write expecting
  // 0 would be a conflict instead of a second item.
  Item mapped = sample_item();
  mapped.item_id = "uuid-item-2";
  mapped.display_name = "Shopify mapped";
  mapped.shopify_product_id = "gid://shopify/Product/55";
  CHECK_EQ(repo.upsert_item(std::move(mapped), 0), kFirstVersion);

  const auto aggregate =
      CHECK_PRESENT(repo.load_recipient_aggregate("uuid-recipient-1"), "aggregate");
  // The field is optional, so the expected text is wrapped to compare like with like; an empty
  // field would fail here too.
  CHECK_EQ(aggregate.recipient.discord_username, std::optional<std::string>("demo_user"));
  CHECK_EQ(aggregate.recipient.unresolved_fields, std::vector<std::string>{"shopify_customer_id"});
  CHECK_EQ(aggregate.packages.size(), 1);
  // Both items count, the one without a Shopify product and the one mapped to it, so a missing
  // mapping does not keep an item out of the aggregate.
  CHECK_EQ(aggregate.items.size(), 2);
}

SERVICE_TEST(item_image_hint_round_trips_through_upsert) {
  // Kept apart from the item, which is moved into the store before the comparison.
  const std::string image_address = "https://example.com/img.png";
  Repository repo;
  Item item = loose_item("img-item", "Image Test", true);
  item.image_hint = image_address;
  (void)repo.upsert_item(std::move(item), 0);

  const Item loaded = CHECK_PRESENT(repo.load_item("img-item"), "item should exist");
  CHECK_EQ(loaded.image_hint, std::optional<std::string>(image_address));
  CHECK(loaded.is_active);
}

SERVICE_TEST(deactivate_item_sets_is_active_false) {
  Repository repo;
  (void)repo.upsert_item(loose_item("deact-item", "Deactivate Test", true), 0);
  // True tells that the id was found; the test after this one covers the false case.
  CHECK(repo.deactivate_item("deact-item"));

  // Deactivating keeps the record: load_item still finds it by id, while the listing and the
  // aggregate leave inactive items out.
  const Item loaded = CHECK_PRESENT(repo.load_item("deact-item"), "item should still exist");
  CHECK(!loaded.is_active);
}

SERVICE_TEST(deactivate_nonexistent_item_returns_false) {
  Repository repo;
  // An unknown id is an ordinary result, reported as false in an empty repository.
  CHECK(!repo.deactivate_item("no-such-item"));
}

SERVICE_TEST(load_recipient_aggregate_excludes_inactive_items) {
  Repository repo;
  (void)repo.upsert_recipient(sample_recipient(), 0);
  (void)repo.upsert_package(sample_package(), 0);
  (void)repo.upsert_item(sample_item(), 0);
  Item inactive = loose_item("inactive-item", "Inactive", false);
  // Without this the item would stay under "pkg-1" and be absent because of its package, and the
  // test would pass even if inactive items were not filtered out.
  inactive.package_id = "uuid-package-1";
  (void)repo.upsert_item(std::move(inactive), 0);

  const auto aggregate = CHECK_PRESENT(repo.load_recipient_aggregate("uuid-recipient-1"));
  // The size is checked before the index below, as a failed check throws and so keeps items[0]
  // from being read in an empty list.
  CHECK_EQ(aggregate.items.size(), 1);
  CHECK_EQ(aggregate.items[0].item_id, "uuid-item-1");
}

SERVICE_TEST(load_all_active_items_returns_only_active) {
  Repository repo;
  Item active = loose_item("active-1", "Active", true);
  Item inactive = loose_item("inactive-1", "Inactive", false);
  (void)repo.upsert_item(std::move(active), 0);
  (void)repo.upsert_item(std::move(inactive), 0);

  // Both items name a package that was never stored, so the listing depends on is_active alone and
  // not on a package or recipient being present.
  const std::vector<Item> items = repo.load_all_active_items();
  CHECK_EQ(items.size(), 1);
  CHECK_EQ(items[0].item_id, "active-1");
}

// Entries stand in name order, not in the order of the tests above: deactivate_item comes before
// deactivate_nonexistent because "i" sorts before "n". A new test is entered at its sorted place.
constexpr harness::TestDescriptor TEST_REGISTRY[] = {
    SERVICE_TEST_ENTRY(deactivate_item_sets_is_active_false, harness::TestKind::integration),
    SERVICE_TEST_ENTRY(deactivate_nonexistent_item_returns_false, harness::TestKind::integration),
    SERVICE_TEST_ENTRY(item_image_hint_round_trips_through_upsert, harness::TestKind::integration),
    SERVICE_TEST_ENTRY(load_all_active_items_returns_only_active, harness::TestKind::integration),
    SERVICE_TEST_ENTRY(load_recipient_aggregate_excludes_inactive_items,
                       harness::TestKind::integration),
    SERVICE_TEST_ENTRY(migration_applies_clean_contains_all_phase_tables,
                       harness::TestKind::integration),
    SERVICE_TEST_ENTRY(repository_conflict_detects_stale_versions, harness::TestKind::integration),
    SERVICE_TEST_ENTRY(repository_persistence_tests_persist_mixed_mapping_and_partial_data,
                       harness::TestKind::integration),
};
// An entry out of order stops the build here, before any test runs.
static_assert(harness::in_name_order<TEST_REGISTRY>);

int main(int argc, char** argv) { return harness::test_main(argc, argv, TEST_REGISTRY); }
