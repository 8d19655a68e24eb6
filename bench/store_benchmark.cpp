// The store's speed and memory against its floor, and beside SQLite.
//
// Every workload runs on service::db::Repository, whose maps hash under a
// key drawn for each repository; on FloorStore, the same design on
// std::unordered_map with std::hash; and, when the benchmark is built with
// SQLite, on SqliteStore, the same operations on an in-memory SQLite
// database. The table at the end gives each of ours as a ratio to the floor
// and, for information, to SQLite, measured in the same run.
//
// Repetitions run in rounds (rounds.hpp): in each, every side of a figure
// runs once, right after the others, so that ours and the floor are paired
// round by round; a figure whose ratio has not settled takes more rounds.
// --rounds=N (3) and --most-rounds=M (12) set how many.
//
// Google Benchmark's own lines go to standard error; the table goes to
// standard output. Exit status 1 when a benchmark found a wrong result.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "floor_store.hpp"
#include "report_table.hpp"
#include "rounds.hpp"
#include "service/db/repository.hpp"
#include "store_data.hpp"

#if SERVICE_BENCH_SQLITE
#include "sqlite_store.hpp"
#endif

namespace {

using service::db::Item;
using service::db::Repository;

constexpr std::int64_t kSizes[] = {1'000, 100'000, 1'000'000};
constexpr std::int64_t kLargestSize = kSizes[std::size(kSizes) - 1];
constexpr std::int64_t kMemorySize = 1'000'000;

// Per-item figures divide by this counter; whole reads set it to 1.
void count_operations(benchmark::State& state, std::int64_t per_iteration) {
  state.counters["ops"] = static_cast<double>(per_iteration);
  state.SetItemsProcessed(state.iterations() * per_iteration);
}

std::size_t item_count(const benchmark::State& state) {
  return static_cast<std::size_t>(state.range(0));
}

// One batch of operations, measured as a whole: SQLite runs it as one
// transaction; the in-memory stores have nothing to open or close.
template <class Store>
class Batch {
 public:
  explicit Batch(Store& store) : store_(store) {
    if constexpr (kTransactional) store_.begin();
  }
  // REQUIRES: called once, at the end of the batch.
  void end() {
    if constexpr (kTransactional) store_.commit();
  }

 private:
  static constexpr bool kTransactional = requires(Store & store) {
    store.begin();
    store.commit();
  };
  Store& store_;
};

template <class Store>
void fill(Store& store, const bench::StoreData& data) {
  Batch batch(store);
  for (const auto& recipient : data.recipients) (void)store.upsert_recipient(recipient, 0);
  for (const auto& package : data.packages) (void)store.upsert_package(package, 0);
  for (const auto& item : data.items) (void)store.upsert_item(item, 0);
  batch.end();
}

// Writes of `batch` (consumed) each expecting `expected`; true when every
// outcome was `wanted`.
template <class Store>
bool write_all(Store& store, std::vector<Item>& batch, std::int64_t expected,
               service::db::UpsertOutcome wanted) {
  Batch transaction(store);
  bool all_as_wanted = true;
  for (Item& item : batch) {
    const service::db::UpsertOutcome outcome = store.upsert_item(std::move(item), expected);
    all_as_wanted &= outcome == wanted;
  }
  transaction.end();
  return all_as_wanted;
}

template <class Store>
void upsert_new_items(benchmark::State& state) {
  const auto& data = bench::store_data(item_count(state));
  for (auto _ : state) {
    state.PauseTiming();
    auto store = std::make_unique<Store>();
    std::vector<Item> batch = data.items;
    state.ResumeTiming();
    if (!write_all(*store, batch, 0, service::db::Updated{1}))
      state.SkipWithError("not Updated{1}");
    state.PauseTiming();
    store.reset();
    batch.clear();
    state.ResumeTiming();
  }
  count_operations(state, state.range(0));
}

// Writes of every stored item once per iteration: with `accepted`, each
// names the stored version and moves it on; otherwise each names a version
// that is not stored and gets the conflict.
template <class Store>
void rewrite_items(benchmark::State& state, bool accepted) {
  const auto& data = bench::store_data(item_count(state));
  Store store;
  fill(store, data);
  std::int64_t stored_version = 1;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<Item> batch = data.items;
    state.ResumeTiming();
    const std::int64_t expected = accepted ? stored_version : stored_version + 6;
    const service::db::UpsertOutcome wanted =
        accepted ? service::db::UpsertOutcome(service::db::Updated{stored_version + 1})
                 : service::db::UpsertOutcome(service::db::Conflict{expected, stored_version});
    if (!write_all(store, batch, expected, wanted)) state.SkipWithError("an unexpected outcome");
    if (accepted) ++stored_version;
  }
  count_operations(state, state.range(0));
}

template <class Store>
void upsert_accepted_updates(benchmark::State& state) {
  rewrite_items<Store>(state, true);
}

template <class Store>
void upsert_conflicts(benchmark::State& state) {
  rewrite_items<Store>(state, false);
}

template <class Store>
void load_items(benchmark::State& state, bool present) {
  const auto& data = bench::store_data(item_count(state));
  const auto& ids = present ? data.lookup_order : data.absent_ids;
  Store store;
  fill(store, data);
  for (auto _ : state) {
    Batch batch(store);
    bool all_as_wanted = true;
    for (const std::string& id : ids) {
      auto item = store.load_item(id);
      all_as_wanted &= item.has_value() == present;
      benchmark::DoNotOptimize(item);
    }
    batch.end();
    if (!all_as_wanted) state.SkipWithError("a lookup found the wrong thing");
  }
  count_operations(state, state.range(0));
}

template <class Store>
void load_present_items(benchmark::State& state) {
  load_items<Store>(state, true);
}

template <class Store>
void load_absent_items(benchmark::State& state) {
  load_items<Store>(state, false);
}

template <class Store>
void deactivate_items(benchmark::State& state) {
  const auto& data = bench::store_data(item_count(state));
  Store store;
  fill(store, data);
  for (auto _ : state) {
    Batch batch(store);
    bool all_found = true;
    for (const std::string& id : data.lookup_order) all_found &= store.deactivate_item(id);
    batch.end();
    if (!all_found) state.SkipWithError("deactivate_item missed an item");
  }
  count_operations(state, state.range(0));
}

template <class Store>
void load_all_active_items(benchmark::State& state) {
  const auto& data = bench::store_data(item_count(state));
  Store store;
  fill(store, data);
  Batch deactivation(store);
  for (std::size_t i = 0; i < data.items.size(); i += 2) {
    (void)store.deactivate_item(data.items[i].item_id);
  }
  deactivation.end();
  for (auto _ : state) {
    Batch batch(store);
    auto active = store.load_all_active_items();
    batch.end();
    if (active.size() != data.items.size() / 2) state.SkipWithError("wrong number of active items");
    benchmark::DoNotOptimize(active);
  }
  count_operations(state, 1);
}

template <class Store>
void load_recipient_aggregate(benchmark::State& state) {
  const auto& data = bench::store_data(item_count(state));
  Store store;
  fill(store, data);
  const std::string& recipient_id = data.recipients[7].recipient_id;
  const std::size_t items_per_recipient = data.items.size() / bench::kRecipients;
  for (auto _ : state) {
    Batch batch(store);
    auto aggregate = store.load_recipient_aggregate(recipient_id);
    batch.end();
    if (!aggregate || aggregate->packages.size() != bench::kPackagesPerRecipient ||
        aggregate->items.size() != items_per_recipient) {
      state.SkipWithError("wrong aggregate");
    }
    benchmark::DoNotOptimize(aggregate);
  }
  count_operations(state, 1);
}

template <class Store>
void create_and_destroy(benchmark::State& state) {
  for (auto _ : state) {
    Store store;
    benchmark::DoNotOptimize(store);
  }
  count_operations(state, 1);
}

// Heap in use: every arena's allocated chunks plus mmapped blocks (a big
// bucket array is one), with the allocator's own per-chunk overhead.
std::size_t heap_in_use() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// Heap taken by a store of N items, built from fresh copies so that every
// byte the stored records own is counted, divided by N.
template <class Store>
void heap_per_item(benchmark::State& state) {
  const auto& data = bench::store_data(item_count(state));
  double bytes_per_item = 0;
  for (auto _ : state) {
    const std::size_t before = heap_in_use();
    auto store = std::make_unique<Store>();
    Batch batch(*store);
    for (const Item& item : data.items) (void)store->upsert_item(item, 0);
    batch.end();
    const std::size_t after = heap_in_use();
    bytes_per_item = static_cast<double>(after - before) / static_cast<double>(data.items.size());
  }
  state.counters["heap_bytes_per_item"] = bytes_per_item;
}

// The "empty map" of the creation figure: one plain map of items.
using PlainItemMap = std::unordered_map<std::string, Item>;

using bench::BenchmarkFunction;
using bench::Measurement;
using bench::Side;

#if SERVICE_BENCH_SQLITE
#define SQLITE_SIDE(function) &function<bench::SqliteStore>
#else
#define SQLITE_SIDE(function) nullptr
#endif

struct Workload {
  const char* name;
  BenchmarkFunction ours;
  BenchmarkFunction floor;
  BenchmarkFunction sqlite;  // null when built without SQLite
};

#define STORE_WORKLOAD(name, function) \
  Workload { name, &function<Repository>, &function<bench::FloorStore>, SQLITE_SIDE(function) }

const Workload kWorkloads[] = {
    STORE_WORKLOAD("upsert_item: new identifiers", upsert_new_items),
    STORE_WORKLOAD("upsert_item: accepted updates", upsert_accepted_updates),
    STORE_WORKLOAD("upsert_item: conflicts", upsert_conflicts),
    STORE_WORKLOAD("load_item: present", load_present_items),
    STORE_WORKLOAD("load_item: absent", load_absent_items),
    STORE_WORKLOAD("deactivate_item", deactivate_items),
    STORE_WORKLOAD("load_all_active_items (half inactive)", load_all_active_items),
    STORE_WORKLOAD("load_recipient_aggregate (10 of 1000 pkgs)", load_recipient_aggregate),
};

#undef STORE_WORKLOAD

constexpr const char* kCreate = "create and destroy an empty store";
constexpr const char* kHeap = "heap per item";
constexpr const char* kOurs = "ours";
constexpr const char* kFloor = "floor";
constexpr const char* kSqlite = "sqlite";
constexpr const char* kEmptyMap = "empty map";

// Every figure of the table, with the sides it runs on.
std::vector<bench::RoundsFigure> planned_figures(const bench::RoundSettings& settings) {
  std::vector<bench::RoundsFigure> figures;
  for (const Workload& workload : kWorkloads) {
    for (const std::int64_t size : kSizes) {
      // SQLite has no goal, so it takes the first pass only; at a million
      // items, where a run takes 10 to 25 s (filling it alone takes 10), one
      // round.
      const int sqlite_rounds = size == kLargestSize ? 1 : settings.first;
      figures.push_back({workload.name,
                         std::to_string(size),
                         {{kOurs, workload.ours},
                          {kFloor, workload.floor},
                          {kSqlite, workload.sqlite, sqlite_rounds}},
                         [size](benchmark::internal::Benchmark& b) { b.Arg(size); }});
    }
  }
  // The allocator's count comes out the same every time: one round.
  for (const std::int64_t size : {std::int64_t{1'000}, kMemorySize}) {
    figures.push_back({kHeap,
                       std::to_string(size),
                       {{kOurs, &heap_per_item<Repository>, 1},
                        {kFloor, &heap_per_item<bench::FloorStore>, 1},
                        {kSqlite, SQLITE_SIDE(heap_per_item), 1}},
                       [size](benchmark::internal::Benchmark& b) { b.Arg(size)->Iterations(1); }});
  }
  figures.push_back({kCreate,
                     "",
                     {{kOurs, &create_and_destroy<Repository>},
                      {kFloor, &create_and_destroy<bench::FloorStore>},
                      {kEmptyMap, &create_and_destroy<PlainItemMap>},
                      {kSqlite, SQLITE_SIDE(create_and_destroy), settings.first}},
                     [](benchmark::internal::Benchmark&) {}});
  return figures;
}

#undef SQLITE_SIDE

// Each side's value per round, for one row.
struct RowSamples {
  std::vector<double> ours;
  std::vector<double> reference;
  std::vector<double> sqlite;
};

template <class Value>
std::vector<double> values_of(const std::vector<Measurement>& runs, Value value) {
  std::vector<double> values;
  for (const Measurement& run : runs) values.push_back(value(run));
  return values;
}

void add_row(bench::Table& table, std::string figure, const RowSamples& samples, std::string unit,
             bench::Goal goal) {
  if (samples.ours.empty() || samples.reference.empty()) return;
  bench::Row row =
      bench::paired_row(std::move(figure), samples.ours, samples.reference, std::move(unit), goal);
  if (!samples.sqlite.empty()) bench::set_peer(row, samples.ours, samples.sqlite);
  table.add(std::move(row));
}

std::string table_title(const bench::RoundSettings& settings) {
  const std::string first = std::to_string(settings.first);
  std::string title =
      "Store: Repository (keyed hash) against the floor (std::unordered_map, std::hash)";
#if SERVICE_BENCH_SQLITE
  title += " and, for information, SQLite (in memory)";
#endif
  title += ".\nMedians of n rounds in which the sides take turns: " + first + ", and " + first +
           " more while the ratio's interquartile range spans over 10% of its median, up to " +
           std::to_string(settings.most) +
           ".\nratio: the median of the rounds' ratios; spread: their interquartile range.";
#if SERVICE_BENCH_SQLITE
  title += " SQLite runs in the first " + first +
           " rounds, and once at N=" + std::to_string(kLargestSize) + ".";
#endif
  return title;
}

bench::Table figures_table(const bench::CollectingReporter& reporter,
                           const bench::RoundSettings& settings) {
#if SERVICE_BENCH_SQLITE
  bench::Table table(table_title(settings), "floor", "SQLite");
#else
  bench::Table table(table_title(settings), "floor");
#endif
  for (const Workload& workload : kWorkloads) {
    for (const std::int64_t size : kSizes) {
      const std::string args = std::to_string(size);
      const std::vector<Measurement>& ours = reporter.find(workload.name, kOurs, args);
      if (ours.empty()) continue;
      // Whole reads are shown per call, in microseconds.
      const double scale = ours.front().counters.at("ops") == 1 ? 1e-3 : 1;
      const auto value = [scale](const Measurement& run) {
        return run.nanoseconds_per_operation * scale;
      };
      add_row(table, workload.name + std::string(", N=") + args,
              {values_of(ours, value), values_of(reporter.find(workload.name, kFloor, args), value),
               values_of(reporter.find(workload.name, kSqlite, args), value)},
              scale == 1 ? "ns/op" : "us/call", bench::Goal::at_most(1.5));
    }
  }
  const auto per_call = [](const Measurement& run) { return run.nanoseconds_per_operation; };
  const std::vector<double> create = values_of(reporter.find(kCreate, kOurs, ""), per_call);
  const std::vector<double> create_sqlite =
      values_of(reporter.find(kCreate, kSqlite, ""), per_call);
  add_row(table, "create+destroy Repository vs one empty map",
          {create, values_of(reporter.find(kCreate, kEmptyMap, ""), per_call), create_sqlite},
          "ns/call", bench::Goal::at_most(1.5));
  add_row(table, "create+destroy Repository vs four empty maps",
          {create, values_of(reporter.find(kCreate, kFloor, ""), per_call), create_sqlite},
          "ns/call", {});
  const auto heap = [](const Measurement& run) { return run.counters.at("heap_bytes_per_item"); };
  for (const std::int64_t size : {std::int64_t{1'000}, kMemorySize}) {
    const std::string args = std::to_string(size);
    add_row(table, "heap per stored item, N=" + args,
            {values_of(reporter.find(kHeap, kOurs, args), heap),
             values_of(reporter.find(kHeap, kFloor, args), heap),
             values_of(reporter.find(kHeap, kSqlite, args), heap)},
            "bytes", size == kMemorySize ? bench::Goal::at_most(1.2) : bench::Goal{});
  }
  return table;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RoundSettings settings;
  if (!bench::take_round_flags(argc, argv, settings)) {
    std::fprintf(stderr,
                 "%s: --rounds=N and --most-rounds=M take whole numbers from 1 to 1000, "
                 "M not below N\n",
                 argv[0]);
    return 2;
  }
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
#if !SERVICE_BENCH_SQLITE
  std::fprintf(stderr, "built without SQLite: its side is left out\n");
#endif
  std::vector<bench::RoundsFigure> figures = planned_figures(settings);
  bench::CollectingReporter reporter;
  reporter.SetOutputStream(&std::cerr);
  reporter.SetErrorStream(&std::cerr);
  bench::run_in_rounds(figures, settings, reporter);
  benchmark::Shutdown();
  const bench::Table table = figures_table(reporter, settings);
  if (!table.empty()) table.print(stdout);
  for (const std::string& failure : reporter.failures()) {
    std::fprintf(stderr, "error: %s\n", failure.c_str());
  }
  return reporter.failures().empty() ? 0 : 1;
}
