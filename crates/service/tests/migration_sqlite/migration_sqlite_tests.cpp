// Applies MIGRATION_0001 to in-memory SQLite databases and reads the schema
// back through SQLite's own catalogue, so the text is checked for what it
// declares rather than for how it is spelt.
#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "service/db/migrations.hpp"
#include "service/harness/checks.hpp"
#include "service/harness/test_case.hpp"
#include "service/harness/test_main.hpp"

namespace {

using service::db::MIGRATION_0001;

// One result row; absent stands for SQL NULL.
using Row = std::vector<std::optional<std::string>>;
using Rows = std::vector<Row>;

// An in-memory database that lives as long as the test holding it.
class Database {
 public:
  Database() {
    const int status = sqlite3_open(":memory:", &handle_);
    // A failed open still allocates a handle, and no destructor will run.
    if (status != SQLITE_OK) sqlite3_close(std::exchange(handle_, nullptr));
    CHECK_EQ(status, SQLITE_OK);
  }
  ~Database() { sqlite3_close(handle_); }
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Runs every statement of `sql`; absent on success, else SQLite's message.
  std::optional<std::string> exec(std::string_view sql) {
    const std::string terminated(sql);  // sqlite3_exec reads up to a NUL
    char* message = nullptr;
    const int status = sqlite3_exec(handle_, terminated.c_str(), nullptr, nullptr, &message);
    std::optional<std::string> error;
    if (status != SQLITE_OK) error = message != nullptr ? message : sqlite3_errstr(status);
    sqlite3_free(message);
    return error;
  }

  // Every row of one query, each cell read as text.
  Rows rows(const std::string& query) {
    sqlite3_stmt* raw = nullptr;
    const int prepared = sqlite3_prepare_v2(handle_, query.c_str(), -1, &raw, nullptr);
    const std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> statement(raw,
                                                                               &sqlite3_finalize);
    CHECK_EQ(prepared, SQLITE_OK);
    Rows result;
    int status = SQLITE_ROW;
    while ((status = sqlite3_step(raw)) == SQLITE_ROW) result.push_back(row_of(raw));
    CHECK_EQ(status, SQLITE_DONE);
    return result;
  }

 private:
  static Row row_of(sqlite3_stmt* statement) {
    Row row;
    for (int column = 0; column < sqlite3_column_count(statement); ++column) {
      const unsigned char* text = sqlite3_column_text(statement, column);
      if (text == nullptr) {
        row.emplace_back();
      } else {
        row.emplace_back(reinterpret_cast<const char*>(text));
      }
    }
    return row;
  }

  sqlite3* handle_ = nullptr;
};

void apply_migration(Database& db) {
  CHECK_EQ(db.exec(MIGRATION_0001), std::optional<std::string>());
}

// The catalogue: every schema object with the statement that made it.
Rows schema_objects(Database& db) {
  return db.rows("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name");
}

// Row by row, so a report shows the first row that differs.
void check_rows(const Rows& actual, const Rows& wanted) {
  for (std::size_t i = 0; i < std::min(actual.size(), wanted.size()); ++i) {
    CHECK_EQ(actual[i], wanted[i]);
  }
  CHECK_EQ(actual.size(), wanted.size());
}

const std::string_view kTables[] = {"items", "packages", "recipients"};

}  // namespace

SERVICE_TEST(migration_0001_applies_twice_without_error_or_change) {
  Database db;
  apply_migration(db);
  const Rows once = schema_objects(db);
  CHECK_EQ(db.rows("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"),
           (Rows{{"items"}, {"packages"}, {"recipients"}}));
  apply_migration(db);
  CHECK_EQ(schema_objects(db), once);
}

SERVICE_TEST(migration_0001_declares_every_column) {
  struct Case {
    std::string_view table;
    Rows columns;  // name, type, not null, default, primary-key position
  };
  const Case cases[] = {
      {"recipients",
       {{"recipient_id", "TEXT", "0", std::nullopt, "1"},
        {"github_item_id", "TEXT", "0", std::nullopt, "0"},
        {"shopify_customer_id", "TEXT", "0", std::nullopt, "0"},
        {"discord_username", "TEXT", "0", std::nullopt, "0"},
        {"discord_user_id", "TEXT", "0", std::nullopt, "0"},
        {"unresolved_fields", "TEXT", "1", "''", "0"},
        {"version", "INTEGER", "1", "1", "0"}}},
      {"packages",
       {{"package_id", "TEXT", "0", std::nullopt, "1"},
        {"recipient_id", "TEXT", "1", std::nullopt, "0"},
        {"shipment_status", "TEXT", "0", std::nullopt, "0"},
        {"latest_note", "TEXT", "0", std::nullopt, "0"},
        {"unresolved_fields", "TEXT", "1", "''", "0"},
        {"version", "INTEGER", "1", "1", "0"}}},
      {"items",
       {{"item_id", "TEXT", "0", std::nullopt, "1"},
        {"package_id", "TEXT", "1", std::nullopt, "0"},
        {"display_name", "TEXT", "1", std::nullopt, "0"},
        {"ownership_mode", "TEXT", "1", std::nullopt, "0"},
        {"shopify_product_id", "TEXT", "0", std::nullopt, "0"},
        {"version", "INTEGER", "1", "1", "0"}}},
  };
  Database db;
  apply_migration(db);
  for (const Case& c : cases) {
    check_rows(db.rows("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info('" +
                       std::string(c.table) + "') ORDER BY cid"),
               c.columns);
  }
}

SERVICE_TEST(migration_0001_indexes_only_keys_and_references) {
  struct Case {
    std::string_view table;
    // name, unique, origin ("pk": the primary key's own, "c": CREATE INDEX), partial
    Rows indexes;
  };
  const Case cases[] = {
      {"recipients", {{"sqlite_autoindex_recipients_1", "1", "pk", "0"}}},
      {"packages",
       {{"idx_packages_recipient_id", "0", "c", "0"},
        {"sqlite_autoindex_packages_1", "1", "pk", "0"}}},
      {"items",
       {{"idx_items_package_id", "0", "c", "0"}, {"sqlite_autoindex_items_1", "1", "pk", "0"}}},
  };
  Database db;
  apply_migration(db);
  for (const Case& c : cases) {
    check_rows(db.rows("SELECT name, \"unique\", origin, partial FROM pragma_index_list('" +
                       std::string(c.table) + "') ORDER BY name"),
               c.indexes);
  }
  CHECK_EQ(db.rows("SELECT name FROM pragma_index_info('idx_packages_recipient_id')"),
           (Rows{{"recipient_id"}}));
  CHECK_EQ(db.rows("SELECT name FROM pragma_index_info('idx_items_package_id')"),
           (Rows{{"package_id"}}));
}

SERVICE_TEST(migration_0001_declares_no_foreign_keys_triggers_or_views) {
  Database db;
  apply_migration(db);
  for (const std::string_view table : kTables) {
    CHECK_EQ(db.rows("SELECT * FROM pragma_foreign_key_list('" + std::string(table) + "')"),
             Rows{});
  }
  CHECK_EQ(db.rows("SELECT name FROM sqlite_master WHERE type IN ('trigger', 'view')"), Rows{});
}

constexpr harness::TestDescriptor TEST_REGISTRY[] = {
    SERVICE_TEST_ENTRY(migration_0001_applies_twice_without_error_or_change,
                       harness::TestKind::integration),
    SERVICE_TEST_ENTRY(migration_0001_declares_every_column, harness::TestKind::integration),
    SERVICE_TEST_ENTRY(migration_0001_declares_no_foreign_keys_triggers_or_views,
                       harness::TestKind::integration),
    SERVICE_TEST_ENTRY(migration_0001_indexes_only_keys_and_references,
                       harness::TestKind::integration),
};
static_assert(harness::in_name_order<TEST_REGISTRY>);

int main(int argc, char** argv) { return harness::test_main(argc, argv, TEST_REGISTRY); }
