#include "sqlite_store.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "service/db/migrations.hpp"

namespace bench {
namespace {

using service::db::Item;
using service::db::Package;
using service::db::Recipient;

// The columns the schema lacks, added after the migration (see the header).
constexpr const char* kBenchmarkColumns =
    "ALTER TABLE items ADD COLUMN image_hint TEXT NULL;"
    "ALTER TABLE items ADD COLUMN is_active INTEGER NOT NULL DEFAULT 1;";

[[noreturn]] void fail(sqlite3* db, const std::string& what) {
  throw std::runtime_error("SQLite: " + what + ": " + sqlite3_errmsg(db));
}

// The connection, closed after every statement on it has been finalised.
class Database {
 public:
  Database() {
    // No mutexes: a store belongs to one thread at a time.
    const int flags =
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MEMORY | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(":memory:", &handle_, flags, nullptr) != SQLITE_OK) {
      const std::string message = sqlite3_errmsg(handle_);
      sqlite3_close(handle_);
      throw std::runtime_error("SQLite: opening an in-memory database: " + message);
    }
    exec(std::string(service::db::MIGRATION_0001));
    exec(kBenchmarkColumns);
  }
  ~Database() { sqlite3_close(handle_); }
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  sqlite3* handle() const { return handle_; }

 private:
  void exec(const std::string& sql) {
    if (sqlite3_exec(handle_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
      fail(handle_, "applying the schema");
    }
  }

  sqlite3* handle_ = nullptr;
};

// A statement prepared once and run many times. Parameters are numbered
// from 1, columns from 0, as SQLite numbers them.
class Statement {
 public:
  Statement(const Database& db, const std::string& sql) : db_(db.handle()) {
    if (sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &handle_, nullptr) !=
        SQLITE_OK) {
      fail(db_, "preparing " + sql);
    }
  }
  ~Statement() { sqlite3_finalize(handle_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Bound without a copy: `text` must outlive the run.
  void bind(int index, std::string_view text) {
    check(sqlite3_bind_text(handle_, index, text.data(), static_cast<int>(text.size()),
                            SQLITE_STATIC));
  }
  void bind(int index, const std::optional<std::string>& text) {
    if (text) {
      bind(index, std::string_view(*text));
    } else {
      check(sqlite3_bind_null(handle_, index));
    }
  }
  void bind(int index, std::int64_t value) { check(sqlite3_bind_int64(handle_, index, value)); }
  // A list as one text, its entries joined by commas: the schema keeps
  // lists in one TEXT column, and the entries (field names) hold no commas.
  void bind(int index, const std::vector<std::string>& list) {
    std::string text;
    for (const std::string& entry : list) text += (text.empty() ? "" : ",") + entry;
    check(sqlite3_bind_text(handle_, index, text.data(), static_cast<int>(text.size()),
                            SQLITE_TRANSIENT));
  }

  // Steps to the next row: true when there is one, false when the statement
  // has run to its end.
  bool next() {
    const int status = sqlite3_step(handle_);
    if (status == SQLITE_ROW) return true;
    if (status != SQLITE_DONE) fail(db_, sqlite3_sql(handle_));
    return false;
  }

  // Ready for the next run; bindings stay until replaced.
  void reset() { sqlite3_reset(handle_); }

  std::string text(int column) { return optional_text(column).value_or(std::string()); }
  std::optional<std::string> optional_text(int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(handle_, column));
    if (text == nullptr) return std::nullopt;
    return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(handle_, column)));
  }
  std::vector<std::string> list(int column) {
    const std::string text = this->text(column);
    std::vector<std::string> entries;
    for (std::size_t start = 0; start < text.size();) {
      const std::size_t comma = std::min(text.find(',', start), text.size());
      entries.push_back(text.substr(start, comma - start));
      start = comma + 1;
    }
    return entries;
  }
  std::int64_t integer(int column) { return sqlite3_column_int64(handle_, column); }

 private:
  void check(int status) {
    if (status != SQLITE_OK) fail(db_, "binding a parameter");
  }

  sqlite3* db_;
  sqlite3_stmt* handle_ = nullptr;
};

// Resets a statement however its use ends, so that no statement is left
// half run when a transaction commits.
class Resetting {
 public:
  explicit Resetting(Statement& statement) : statement_(statement) {}
  ~Resetting() { statement_.reset(); }
  Resetting(const Resetting&) = delete;
  Resetting& operator=(const Resetting&) = delete;

  Statement* operator->() const { return &statement_; }

 private:
  Statement& statement_;
};

// How a record kind lies in its table: the columns of its fields, key
// first, in the order the binders and readers below use; and the columns
// that have no field, written with a fixed value.
struct Shape {
  std::string_view table;
  std::vector<std::string_view> columns;
  std::vector<std::pair<std::string_view, std::string_view>> fixed = {};

  int field_count() const { return static_cast<int>(columns.size()); }

  // The field columns and the version, as reads select them.
  std::string selected() const {
    std::string text;
    for (const std::string_view column : columns) text += std::string(column) + ", ";
    return text + "version";
  }

  std::string select_where(std::string_view condition) const {
    return "SELECT " + selected() + " FROM " + std::string(table) + " WHERE " +
           std::string(condition);
  }

  // The stored row's rowid and version, by key (parameter 1).
  std::string lookup() const {
    return "SELECT rowid, version FROM " + std::string(table) + " WHERE " +
           std::string(columns.front()) + " = ?1";
  }

  // A new row at version 1, the fields in parameters 1 to field_count().
  std::string insert() const {
    std::string names;
    std::string values;
    for (int i = 0; i < field_count(); ++i) {
      names += std::string(columns[static_cast<std::size_t>(i)]) + ", ";
      values += '?';
      values += std::to_string(i + 1);
      values += ", ";
    }
    for (const auto& [column, value] : fixed) {
      names += std::string(column) + ", ";
      values += std::string(value) + ", ";
    }
    return "INSERT INTO " + std::string(table) + " (" + names + "version) VALUES (" + values + "1)";
  }

  // Every field but the key (parameters 2 to field_count()), the version
  // (the next parameter) of the row whose rowid is the one after. The key
  // stays as it is, so its index is not touched; parameter 1 is bound with
  // the other fields and unused.
  std::string update() const {
    std::string assignments;
    for (int i = 1; i < field_count(); ++i) {
      assignments +=
          std::string(columns[static_cast<std::size_t>(i)]) + " = ?" + std::to_string(i + 1) + ", ";
    }
    return "UPDATE " + std::string(table) + " SET " + assignments + "version = ?" +
           std::to_string(field_count() + 1) + " WHERE rowid = ?" +
           std::to_string(field_count() + 2);
  }
};

const Shape kRecipients{"recipients",
                        {"recipient_id", "github_item_id", "shopify_customer_id",
                         "discord_username", "discord_user_id", "unresolved_fields"}};
const Shape kPackages{
    "packages",
    {"package_id", "recipient_id", "shipment_status", "latest_note", "unresolved_fields"}};
const Shape kItems{
    "items",
    {"item_id", "package_id", "display_name", "shopify_product_id", "image_hint", "is_active"},
    {{"ownership_mode", "''"}}};

void bind_fields(Statement& statement, const Recipient& recipient) {
  statement.bind(1, std::string_view(recipient.recipient_id));
  statement.bind(2, recipient.github_item_id);
  statement.bind(3, recipient.shopify_customer_id);
  statement.bind(4, recipient.discord_username);
  statement.bind(5, recipient.discord_user_id);
  statement.bind(6, recipient.unresolved_fields);
}

void bind_fields(Statement& statement, const Package& package) {
  statement.bind(1, std::string_view(package.package_id));
  statement.bind(2, std::string_view(package.recipient_id));
  statement.bind(3, package.shipment_status);
  statement.bind(4, package.latest_note);
  statement.bind(5, package.unresolved_fields);
}

void bind_fields(Statement& statement, const Item& item) {
  statement.bind(1, std::string_view(item.item_id));
  statement.bind(2, std::string_view(item.package_id));
  statement.bind(3, std::string_view(item.display_name));
  statement.bind(4, item.shopify_product_id);
  statement.bind(5, item.image_hint);
  statement.bind(6, std::int64_t{item.is_active});
}

Recipient recipient_of(Statement& row) {
  return Recipient{.recipient_id = row.text(0),
                   .github_item_id = row.optional_text(1),
                   .shopify_customer_id = row.optional_text(2),
                   .discord_username = row.optional_text(3),
                   .discord_user_id = row.optional_text(4),
                   .unresolved_fields = row.list(5),
                   .version = row.integer(6)};
}

Package package_of(Statement& row) {
  return Package{.package_id = row.text(0),
                 .recipient_id = row.text(1),
                 .shipment_status = row.optional_text(2),
                 .latest_note = row.optional_text(3),
                 .unresolved_fields = row.list(4),
                 .version = row.integer(5)};
}

Item item_of(Statement& row) {
  return Item{.item_id = row.text(0),
              .package_id = row.text(1),
              .display_name = row.text(2),
              .shopify_product_id = row.optional_text(3),
              .image_hint = row.optional_text(4),
              .is_active = row.integer(5) != 0,
              .version = row.integer(6)};
}

// A kind's versioned write, in the repository's steps: look the key up,
// then insert, update or report the conflict. The version check and the
// overflow check run here, on the version the lookup read.
struct Writes {
  Writes(const Database& db, const Shape& shape)
      : field_count(shape.field_count()), lookup(db, shape.lookup()), insert(db, shape.insert()),
        update(db, shape.update()) {}

  template <class Record>
  service::db::UpsertOutcome write(const Record& record, std::string_view key,
                                   std::int64_t expected_version) {
    const Resetting found(lookup);
    found->bind(1, key);
    if (!found->next()) {
      const Resetting run(insert);
      bind_fields(insert, record);
      run->next();
      return service::db::Updated{1};
    }
    const std::int64_t rowid = found->integer(0);
    const std::int64_t stored_version = found->integer(1);
    if (stored_version != expected_version) {
      return service::db::Conflict{expected_version, stored_version};
    }
    std::int64_t version = 0;
    if (__builtin_add_overflow(stored_version, std::int64_t{1}, &version)) {
      throw std::overflow_error("attempt to add with overflow");
    }
    const Resetting run(update);
    bind_fields(update, record);
    run->bind(field_count + 1, version);
    run->bind(field_count + 2, rowid);
    run->next();
    return service::db::Updated{version};
  }

  int field_count;
  Statement lookup;
  Statement insert;
  Statement update;
};

template <class Record>
std::vector<Record> all_rows(Statement& statement, Record (*read)(Statement&)) {
  std::vector<Record> records;
  while (statement.next()) records.push_back(read(statement));
  return records;
}

}  // namespace

struct SqliteStore::Connection {
  Database db;
  Statement begin{db, "BEGIN"};
  Statement commit{db, "COMMIT"};
  Writes recipients{db, kRecipients};
  Writes packages{db, kPackages};
  Writes items{db, kItems};
  Statement deactivate{db, "UPDATE items SET is_active = 0 WHERE item_id = ?1"};
  Statement item{db, kItems.select_where("item_id = ?1")};
  Statement active_items{db, kItems.select_where("is_active = 1")};
  Statement recipient{db, kRecipients.select_where("recipient_id = ?1")};
  Statement recipient_packages{db, kPackages.select_where("recipient_id = ?1")};
  Statement recipient_items{
      db, kItems.select_where("is_active = 1 AND package_id IN "
                              "(SELECT package_id FROM packages WHERE recipient_id = ?1)")};
};

SqliteStore::SqliteStore() : connection_(std::make_unique<Connection>()) {}
SqliteStore::~SqliteStore() = default;

void SqliteStore::begin() {
  const Resetting run(connection_->begin);
  run->next();
}

void SqliteStore::commit() {
  const Resetting run(connection_->commit);
  run->next();
}

service::db::UpsertOutcome SqliteStore::upsert_recipient(Recipient record,
                                                         std::int64_t expected_version) {
  return connection_->recipients.write(record, record.recipient_id, expected_version);
}

service::db::UpsertOutcome SqliteStore::upsert_package(Package record,
                                                       std::int64_t expected_version) {
  return connection_->packages.write(record, record.package_id, expected_version);
}

service::db::UpsertOutcome SqliteStore::upsert_item(Item record, std::int64_t expected_version) {
  return connection_->items.write(record, record.item_id, expected_version);
}

bool SqliteStore::deactivate_item(std::string_view item_id) {
  const Resetting run(connection_->deactivate);
  run->bind(1, item_id);
  run->next();
  return sqlite3_changes(connection_->db.handle()) > 0;
}

std::optional<Item> SqliteStore::load_item(std::string_view item_id) {
  const Resetting run(connection_->item);
  run->bind(1, item_id);
  if (!run->next()) return std::nullopt;
  return item_of(connection_->item);
}

std::optional<service::db::RecipientAggregate> SqliteStore::load_recipient_aggregate(
    std::string_view recipient_id) {
  const Resetting recipient(connection_->recipient);
  recipient->bind(1, recipient_id);
  if (!recipient->next()) return std::nullopt;
  service::db::RecipientAggregate aggregate{recipient_of(connection_->recipient), {}, {}};
  const Resetting packages(connection_->recipient_packages);
  packages->bind(1, recipient_id);
  aggregate.packages = all_rows(connection_->recipient_packages, &package_of);
  const Resetting items(connection_->recipient_items);
  items->bind(1, recipient_id);
  aggregate.items = all_rows(connection_->recipient_items, &item_of);
  return aggregate;
}

std::vector<Item> SqliteStore::load_all_active_items() {
  const Resetting run(connection_->active_items);
  return all_rows(connection_->active_items, &item_of);
}

}  // namespace bench
