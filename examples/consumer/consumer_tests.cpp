// Tests a project of its own writes on the harness, against the store, and
// the registry of its executable, which also enters the tests of
// free_names_tests.cpp.

#include <optional>
#include <string>
#include <utility>

#include "db/records.hpp"  // the consumer's own, in src/db/
#include "service/db/records.hpp"
#include "service/db/repository.hpp"
#include "service/db/upsert_outcome.hpp"
#include "service/harness/checks.hpp"
#include "service/harness/test_case.hpp"
#include "service/harness/test_main.hpp"

// The consumer chose C++20 and nothing it links raised it.
static_assert(__cplusplus == 202002L);

namespace db = service::db;

namespace {

// Fields not named here take the defaults of Item. The tests below count on that: is_active is not
// set, yet the item must read back as active.
db::Item item(std::string id) {
  return db::Item{.item_id = std::move(id), .package_id = "p", .display_name = "Lamp"};
}

}  // namespace

SERVICE_TEST(an_item_is_read_back_as_written) {
  db::Repository repo;
  CHECK_EQ(repo.upsert_item(item("a"), 0), db::UpsertOutcome(db::Updated{1}));
  const db::Item loaded = CHECK_PRESENT(repo.load_item("a"), "the item should be stored");
  CHECK_EQ(loaded.display_name, "Lamp");
  // The version comes from the store: item() sets none, and the first write made it 1.
  CHECK_EQ(loaded.version, 1);
  CHECK(loaded.is_active);
}

// Using Shelf and the store's Item in one source shows at compile time that each include of a
// records.hpp found its own file. The label "Lamps" merely serves as the item's id.
SERVICE_TEST(the_consumers_own_db_folder_stands_beside_the_stores) {
  const consumer::Shelf shelf{.label = "Lamps"};
  db::Repository repo;
  CHECK_EQ(repo.upsert_item(item(shelf.label), 0), db::UpsertOutcome(db::Updated{1}));
}

SERVICE_TEST(a_stale_write_is_refused) {
  db::Repository repo;
  (void)repo.upsert_item(item("a"), 0);
  // The record is identical to the stored one and is still refused: the version decides, not the
  // content. Expected 0 meets stored 1.
  CHECK_EQ(repo.upsert_item(item("a"), 0), db::UpsertOutcome(db::Conflict{0, 1}));
}

SERVICE_TEST(a_deactivated_item_is_not_listed) {
  db::Repository repo;
  (void)repo.upsert_item(item("a"), 0);
  (void)repo.upsert_item(item("b"), 0);
  CHECK(repo.deactivate_item("a"));
  const auto active = repo.load_all_active_items();
  // Two items were written and one deactivated, so one remains; checking that first guards the
  // index below.
  CHECK_EQ(active.size(), 1);
  CHECK_EQ(active[0].item_id, "b");
}

// The ELSEWHERE entries name tests defined in another source but share the same name order.
// "a_stale" precedes "an_item" because the underscore sorts before "n".
constexpr harness::TestDescriptor TEST_REGISTRY[] = {
    SERVICE_TEST_ENTRY(a_deactivated_item_is_not_listed, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(a_stale_write_is_refused, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(an_item_is_read_back_as_written, harness::TestKind::unit),
    SERVICE_TEST_ENTRY_ELSEWHERE(index, harness::TestKind::unit),
    SERVICE_TEST_ENTRY_ELSEWHERE(printf, harness::TestKind::unit),
    SERVICE_TEST_ENTRY_ELSEWHERE(remove, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(the_consumers_own_db_folder_stands_beside_the_stores,
                       harness::TestKind::unit),
    SERVICE_TEST_ENTRY_ELSEWHERE(time, harness::TestKind::unit),
};
static_assert(harness::in_name_order<TEST_REGISTRY>);

int main(int argc, char** argv) { return harness::test_main(argc, argv, TEST_REGISTRY); }
