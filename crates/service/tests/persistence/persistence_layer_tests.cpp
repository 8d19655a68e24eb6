// Tests of the persistence layer: the keyed hash, write outcomes, versioned
// writes, reads, deactivation, the overflow failure and the migration text.
// Every preset runs them; under asan, UndefinedBehaviorSanitizer also sees
// faults of the keyed hash that no hash value shows (an oversized shift).
#include <algorithm>
#include <cstdint>
#include <iostream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "record_builders.hpp"
#include "repository_test_peer.hpp"
#include "service/db/keyed_hash.hpp"
#include "service/db/migrations.hpp"
#include "service/db/repository.hpp"
#include "service/db/upsert_outcome.hpp"
#include "service/fatal/fatal_error.hpp"
#include "service/harness/checks.hpp"
#include "service/harness/test_case.hpp"
#include "service/harness/test_main.hpp"

namespace {

using persistence_tests::fields_but_version;
using persistence_tests::full_recipient;
using persistence_tests::make_item;
using persistence_tests::make_package;
using persistence_tests::make_recipient;
using persistence_tests::sorted_ids;
using service::db::Conflict;
using service::db::HashKey;
using service::db::Item;
using service::db::MIGRATION_0001;
using service::db::Package;
using service::db::Recipient;
using service::db::Repository;
using service::db::RepositoryTestPeer;
using service::db::Updated;
using service::db::UpsertOutcome;

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

std::vector<std::string> item_ids(const std::vector<Item>& items) {
  return sorted_ids(items, &Item::item_id);
}

}  // namespace

SERVICE_TEST(keyed_hash_matches_sip_hash_reference_vectors) {
  // Message bytes 00..(length-1). SipHash-2-4: the published vectors, key
  // bytes 00..0f. SipHash-1-3: values of an independent implementation under
  // the all-zero key (the key schedule is the one 2-4 checks). Lengths around
  // multiples of 8 cover whole words, the tail read by the word load that
  // ends the text, and texts shorter than a word.
  using Hash = std::uint64_t (*)(HashKey, std::string_view) noexcept;
  struct Vector {
    Hash hash;
    HashKey key;
    std::size_t length;
    std::uint64_t expected;
  };
  constexpr HashKey kCounting{0x0706050403020100, 0x0f0e0d0c0b0a0908};
  constexpr HashKey kZero{0, 0};
  const Hash sip24 = &service::db::sip_hash_2_4;
  const Hash sip13 = &service::db::sip_hash_1_3;
  const Vector kVectors[] = {
      {sip24, kCounting, 0, 0x726fdb47dd0e0e31},  {sip24, kCounting, 1, 0x74f839c593dc67fd},
      {sip24, kCounting, 7, 0xab0200f58b01d137},  {sip24, kCounting, 8, 0x93f5f5799a932462},
      {sip24, kCounting, 9, 0x9e0082df0ba9e4b0},  {sip24, kCounting, 15, 0xa129ca6149be45e5},
      {sip24, kCounting, 16, 0x3f2acc7f57c29bdb}, {sip24, kCounting, 17, 0x699ae9f52cbe4794},
      {sip24, kCounting, 36, 0x314dffbe0815a3b4}, {sip24, kCounting, 63, 0x958a324ceb064572},
      {sip13, kZero, 1, 0x68a914128e01e473},      {sip13, kZero, 7, 0x2f098ab0c751325a},
      {sip13, kZero, 8, 0xead411e67ebe2eea},      {sip13, kZero, 9, 0x75927f9d95124362},
      {sip13, kZero, 15, 0xf30eb725bb91c9ea},     {sip13, kZero, 16, 0x8972188433a5c5b7},
      {sip13, kZero, 17, 0x4883c49a2c009c1d},     {sip13, kZero, 36, 0xac77921fcc642bd3},
      {sip13, kZero, 63, 0x385d3e39e5f37359},
  };
  for (const Vector& vector : kVectors) {
    std::string message;
    for (std::size_t i = 0; i < vector.length; ++i) message.push_back(static_cast<char>(i));
    CHECK_EQ(vector.hash(vector.key, message), vector.expected);
  }
}

SERVICE_TEST(sip_hash_reads_tails_that_start_with_nonzero_bytes) {
  // The published vectors' messages all start with byte 0x00, so they cannot
  // tell a tail read from its second byte on, or with its bytes sign-extended,
  // from a right one. These messages start otherwise; texts under 8 bytes are
  // read byte by byte, longer ones end in a word load. Values of this script,
  // written from the algorithm's description, which reproduces the published
  // SipHash-2-4 vectors and the SipHash-1-3 values of the test above:
  //
  //   M = (1 << 64) - 1
  //   def rotl(x, b): return ((x << b) | (x >> (64 - b))) & M
  //   def siphash(c, d, key, msg):
  //       k0, k1 = int.from_bytes(key[:8], "little"), int.from_bytes(key[8:], "little")
  //       v = [k0 ^ 0x736f6d6570736575, k1 ^ 0x646f72616e646f6d,
  //            k0 ^ 0x6c7967656e657261, k1 ^ 0x7465646279746573]
  //       def sipround():
  //           v[0] = (v[0] + v[1]) & M; v[1] = rotl(v[1], 13) ^ v[0]; v[0] = rotl(v[0], 32)
  //           v[2] = (v[2] + v[3]) & M; v[3] = rotl(v[3], 16) ^ v[2]
  //           v[0] = (v[0] + v[3]) & M; v[3] = rotl(v[3], 21) ^ v[0]
  //           v[2] = (v[2] + v[1]) & M; v[1] = rotl(v[1], 17) ^ v[2]; v[2] = rotl(v[2], 32)
  //       padded = msg + bytes(7 - len(msg) % 8) + bytes([len(msg) & 0xff])
  //       for at in range(0, len(padded), 8):
  //           w = int.from_bytes(padded[at:at + 8], "little")
  //           v[3] ^= w
  //           for _ in range(c): sipround()
  //           v[0] ^= w
  //       v[2] ^= 0xff
  //       for _ in range(d): sipround()
  //       return v[0] ^ v[1] ^ v[2] ^ v[3]
  //   counting = bytes(range(16))
  //   published = {0: "310e0edd47db6f72", 1: "fd67dc93c539f874", 2: "5a4fa9d909806c0d",
  //                7: "37d1018bf50002ab", 8: "6224939a79f5f593", 15: "e545be4961ca29a1"}
  //   for n, out in published.items():
  //       assert siphash(2, 4, counting, bytes(range(n))).to_bytes(8, "little").hex() == out
  //   assert siphash(1, 3, bytes(16), bytes(range(1))) == 0x68a914128e01e473
  //   assert siphash(1, 3, bytes(16), bytes(range(63))) == 0x385d3e39e5f37359
  //   for msg in [b"a", b"abc", b"abcdefg", b"abcdefgh", b"abcdefghi", b"abcdefghijklmno",
  //               b"abcdefghijklmnopq", b"123e4567-e89b-12d3-a456-426614174000",
  //               bytes(range(0xff, 0xf8, -1)), bytes([0x80] * 9)]:
  //       print(msg, hex(siphash(2, 4, counting, msg)), hex(siphash(1, 3, counting, msg)))
  //
  // Its output, the 2-4 then the 1-3 value of each message under key 00..0f:
  //
  //   b'a' 0x2ba3e8e9a71148ca 0x1c2697ab786a6237
  //   b'abc' 0x5dbcfa53aa2007a5 0x6fce24e8af8146eb
  //   b'abcdefg' 0xdc18e8672ed188eb 0x639b490caba831bb
  //   b'abcdefgh' 0xc329dda391d44470 0x12d8c08c2ee9e620
  //   b'abcdefghi' 0xb2a9e1c46d9deca4 0x7e02bfd36e3aa6a2
  //   b'abcdefghijklmno' 0x584860340018ed4 0x19c1b464baa960a1
  //   b'abcdefghijklmnopq' 0x4170a8f25b9e41d2 0xabe8494af38e15cf
  //   b'123e4567-e89b-12d3-a456-426614174000' 0x41245fef54a77d0e 0xb204728f04d0835f
  //   b'\xff\xfe\xfd\xfc\xfb\xfa\xf9' 0x8d2b24fa51917090 0x24a42183d28800ed
  //   b'\x80\x80\x80\x80\x80\x80\x80\x80\x80' 0x1d27e249a663733f 0x61d373bc1fe7a2c4
  struct Vector {
    std::string_view message;
    std::uint64_t sip24;
    std::uint64_t sip13;
  };
  constexpr HashKey kCounting{0x0706050403020100, 0x0f0e0d0c0b0a0908};
  const Vector kVectors[] = {
      {"a", 0x2ba3e8e9a71148ca, 0x1c2697ab786a6237},
      {"abc", 0x5dbcfa53aa2007a5, 0x6fce24e8af8146eb},
      {"abcdefg", 0xdc18e8672ed188eb, 0x639b490caba831bb},
      {"abcdefgh", 0xc329dda391d44470, 0x12d8c08c2ee9e620},
      {"abcdefghi", 0xb2a9e1c46d9deca4, 0x7e02bfd36e3aa6a2},
      {"abcdefghijklmno", 0x584860340018ed4, 0x19c1b464baa960a1},
      {"abcdefghijklmnopq", 0x4170a8f25b9e41d2, 0xabe8494af38e15cf},
      {"123e4567-e89b-12d3-a456-426614174000", 0x41245fef54a77d0e, 0xb204728f04d0835f},
      {"\xff\xfe\xfd\xfc\xfb\xfa\xf9", 0x8d2b24fa51917090, 0x24a42183d28800ed},
      {"\x80\x80\x80\x80\x80\x80\x80\x80\x80", 0x1d27e249a663733f, 0x61d373bc1fe7a2c4},
  };
  for (const Vector& vector : kVectors) {
    CHECK_EQ(service::db::sip_hash_2_4(kCounting, vector.message), vector.sip24);
    CHECK_EQ(service::db::sip_hash_1_3(kCounting, vector.message), vector.sip13);
  }
}

SERVICE_TEST(fresh_hash_keys_are_distinct_across_threads) {
  constexpr int kThreads = 4;
  constexpr int kKeysPerThread = 256;
  std::vector<std::vector<HashKey>> drawn(kThreads);
  {
    std::vector<std::jthread> workers;
    for (auto& keys : drawn) {
      workers.emplace_back([&keys] {
        for (int i = 0; i < kKeysPerThread; ++i) keys.push_back(service::db::fresh_hash_key());
      });
    }
  }
  std::vector<HashKey> all;
  for (const auto& keys : drawn) all.insert(all.end(), keys.begin(), keys.end());
  std::ranges::sort(all, [](const HashKey& a, const HashKey& b) {
    return a.k0 != b.k0 ? a.k0 < b.k0 : a.k1 < b.k1;
  });
  CHECK(std::ranges::adjacent_find(all) == all.end());
}

SERVICE_TEST(each_repository_hashes_under_a_key_of_its_own) {
  // Both halves of every key drawn for a repository, all distinct: equal
  // halves, or repositories sharing a key, would show as repeats.
  constexpr int kRepositories = 256;
  std::vector<std::uint64_t> halves;
  for (int i = 0; i < kRepositories; ++i) {
    const Repository repo;
    const HashKey key = RepositoryTestPeer::hash_key(repo);
    halves.push_back(key.k0);
    halves.push_back(key.k1);
  }
  std::ranges::sort(halves);
  CHECK(std::ranges::adjacent_find(halves) == halves.end());
}

SERVICE_TEST(lookups_through_views_into_longer_texts_find_their_records) {
  // A view into a longer text is not followed by a NUL, as a stored key is,
  // so a hash that reads a byte past the end of its text finds nothing. One
  // key of each length around the word size, each of its own letter so that
  // no key is a prefix of another.
  const std::size_t lengths[] = {1, 5, 7, 8, 9, 15, 16, 17, 23, 36};
  Repository repo;
  std::vector<std::string> ids;
  for (std::size_t i = 0; i < std::size(lengths); ++i) {
    ids.push_back(std::string(lengths[i], static_cast<char>('a' + i)));
    CHECK_EQ(repo.upsert_item(make_item(ids.back(), "p"), 0), Updated{1});
    CHECK_EQ(repo.upsert_recipient(make_recipient(ids.back()), 0), Updated{1});
  }
  for (const std::string& id : ids) {
    std::cout << "key of " << id.size() << " bytes\n";
    const std::string longer = id + "~rest of a longer text";
    const std::string_view view = std::string_view(longer).substr(0, id.size());
    CHECK_EQ(CHECK_PRESENT(repo.load_item(view)).item_id, id);
    CHECK_EQ(CHECK_PRESENT(repo.load_recipient_aggregate(view)).recipient.recipient_id, id);
    CHECK(repo.deactivate_item(view));
    // Nor does a view of the key's first bytes find it.
    const std::string_view prefix = std::string_view(id).substr(0, id.size() - 1);
    CHECK_EQ(repo.load_item(prefix).has_value(), false);
  }
  CHECK(repo.load_all_active_items().empty());
}

SERVICE_TEST(upsert_outcome_equality_compares_variant_and_fields) {
  struct Case {
    UpsertOutcome left;
    UpsertOutcome right;
    bool equal;
  };
  const Case cases[] = {
      {Updated{1}, Updated{1}, true},          {Updated{1}, Updated{2}, false},
      {Conflict{0, 1}, Conflict{0, 1}, true},  {Conflict{0, 1}, Conflict{1, 0}, false},
      {Conflict{0, 1}, Conflict{0, 2}, false}, {Updated{1}, Conflict{1, 1}, false},
      {Conflict{1, 1}, Updated{1}, false},
  };
  for (const Case& c : cases) {
    CHECK_EQ(c.left == c.right, c.equal);
    CHECK_EQ(c.left != c.right, !c.equal);
  }
}

SERVICE_TEST(upsert_outcome_text_form) {
  struct Case {
    UpsertOutcome outcome;
    std::string_view text;
  };
  const Case cases[] = {
      {Updated{1}, "Updated { new_version: 1 }"},
      {Updated{0}, "Updated { new_version: 0 }"},
      {Conflict{0, 1}, "Conflict { expected: 0, actual: 1 }"},
      {Conflict{-1, 1}, "Conflict { expected: -1, actual: 1 }"},
      {Updated{kMax}, "Updated { new_version: 9223372036854775807 }"},
      {Conflict{kMin, kMax},
       "Conflict { expected: -9223372036854775808, actual: 9223372036854775807 }"},
  };
  for (const Case& c : cases) {
    CHECK_EQ(to_string(c.outcome), c.text);
    std::ostringstream streamed;
    streamed << c.outcome;
    CHECK_EQ(streamed.str(), c.text);
  }
}

namespace {

// One record kind under the key "k", seen through a write and a read of its
// stored version, so one table of writes runs against every kind.
struct RecordKind {
  std::string_view name;
  void (*prepare)(Repository&);
  UpsertOutcome (*write)(Repository&, std::int64_t offered_version, std::int64_t expected);
  std::optional<std::int64_t> (*stored_version)(const Repository&);
};

const RecordKind kRecordKinds[] = {
    {"recipient", [](Repository&) {},
     [](Repository& repo, std::int64_t offered, std::int64_t expected) {
       Recipient record = make_recipient("k");
       record.version = offered;
       return repo.upsert_recipient(std::move(record), expected);
     },
     [](const Repository& repo) {
       return repo.load_recipient_aggregate("k").transform(
           [](const auto& aggregate) { return aggregate.recipient.version; });
     }},
    // Packages are read back through the aggregate of their recipient.
    {"package",
     [](Repository& repo) {
       CHECK_EQ(repo.upsert_recipient(make_recipient("owner"), 0), Updated{1});
     },
     [](Repository& repo, std::int64_t offered, std::int64_t expected) {
       Package record = make_package("k", "owner");
       record.version = offered;
       return repo.upsert_package(std::move(record), expected);
     },
     [](const Repository& repo) -> std::optional<std::int64_t> {
       const auto aggregate = repo.load_recipient_aggregate("owner");
       if (!aggregate || aggregate->packages.size() != 1) return std::nullopt;
       return aggregate->packages.front().version;
     }},
    {"item", [](Repository&) {},
     [](Repository& repo, std::int64_t offered, std::int64_t expected) {
       Item record = make_item("k", "no-such-package");
       record.version = offered;
       return repo.upsert_item(std::move(record), expected);
     },
     [](const Repository& repo) {
       return repo.load_item("k").transform([](const Item& item) { return item.version; });
     }},
};

std::string trace_line(std::string_view kind, const UpsertOutcome& outcome,
                       std::optional<std::int64_t> stored) {
  return std::string(kind) + ": " + to_string(outcome) + ", stored " +
         harness::diagnostic_text(stored);
}

}  // namespace

// Callers build records with version 0: every kind's default, and what the
// builders give whatever else they set. The store ignores the version it is
// offered, so no write shows a wrong default.
SERVICE_TEST(records_are_built_with_version_0) {
  const auto line = [](std::string_view built, std::int64_t version) {
    return std::string(built) + ": " + std::to_string(version);
  };
  const std::vector<std::string> actual = {
      line("Recipient{}", Recipient{}.version),
      line("Package{}", Package{}.version),
      line("Item{}", Item{}.version),
      line("make_recipient", make_recipient("r").version),
      line("make_package", make_package("p", "r").version),
      line("make_item", make_item("i", "p").version),
      line("make_item inactive", make_item("i", "p", false).version),
  };
  const std::vector<std::string> expected = {
      "Recipient{}: 0",        "Package{}: 0",    "Item{}: 0",
      "make_recipient: 0",     "make_package: 0", "make_item: 0",
      "make_item inactive: 0",
  };
  CHECK_EQ(actual, expected);
}

SERVICE_TEST(versioned_writes_follow_the_stored_version) {
  struct Step {
    std::int64_t expected;
    std::int64_t offered_version;  // never trusted by the store
    UpsertOutcome outcome;
    std::int64_t stored_after;
  };
  const Step steps[] = {
      {0, 0, Updated{1}, 1},    {0, 0, Conflict{0, 1}, 1}, {5, 0, Conflict{5, 1}, 1},
      {1, 42, Updated{2}, 2},   {1, 0, Conflict{1, 2}, 2}, {-1, 2, Conflict{-1, 2}, 2},
      {2, kMax, Updated{3}, 3},
  };
  // A first write is accepted whatever it expects and whatever it carries.
  const std::int64_t first_expectations[] = {0, 5, -1, kMin, kMax};

  for (const auto& kind : kRecordKinds) {
    std::vector<std::string> actual;
    std::vector<std::string> wanted;
    Repository repo;
    kind.prepare(repo);
    for (const Step& step : steps) {
      const UpsertOutcome outcome = kind.write(repo, step.offered_version, step.expected);
      actual.push_back(trace_line(kind.name, outcome, kind.stored_version(repo)));
      wanted.push_back(trace_line(kind.name, step.outcome, step.stored_after));
    }
    for (const std::int64_t expected : first_expectations) {
      Repository fresh;
      kind.prepare(fresh);
      const UpsertOutcome outcome = kind.write(fresh, 42, expected);
      actual.push_back(trace_line(kind.name, outcome, kind.stored_version(fresh)));
      wanted.push_back(trace_line(kind.name, Updated{1}, 1));
    }
    CHECK_EQ(actual, wanted);
  }
}

SERVICE_TEST(versioned_write_replaces_every_field_or_none) {
  Repository repo;
  Recipient first = full_recipient("r", "first");
  first.extra_text_3 = "";  // present but empty: must not come back absent
  Recipient second = full_recipient("r", "second");
  second.extra_flagged_text.flag = false;
  second.extra_text_3.reset();
  CHECK_EQ(repo.upsert_recipient(first, 0), Updated{1});

  CHECK_EQ(repo.upsert_recipient(second, 0), (Conflict{0, 1}));
  auto stored = CHECK_PRESENT(repo.load_recipient_aggregate("r")).recipient;
  CHECK(fields_but_version(stored) == fields_but_version(first));
  CHECK_EQ(stored.extra_text_3, std::optional<std::string>(""));
  CHECK_EQ(stored.version, 1);

  CHECK_EQ(repo.upsert_recipient(second, 1), Updated{2});
  stored = CHECK_PRESENT(repo.load_recipient_aggregate("r")).recipient;
  CHECK(fields_but_version(stored) == fields_but_version(second));
  CHECK_EQ(stored.version, 2);
}

SERVICE_TEST(same_identifier_names_one_record_of_each_kind) {
  Repository repo;
  CHECK_EQ(repo.upsert_recipient(make_recipient("x"), 0), Updated{1});
  CHECK_EQ(repo.upsert_package(make_package("x", "x"), 0), Updated{1});
  CHECK_EQ(repo.upsert_item(make_item("x", "x"), 0), Updated{1});

  const auto aggregate = CHECK_PRESENT(repo.load_recipient_aggregate("x"));
  CHECK_EQ(aggregate.recipient.version, 1);
  CHECK_EQ(aggregate.packages.size(), 1u);
  CHECK_EQ(aggregate.packages.front().version, 1);
  CHECK_EQ(item_ids(aggregate.items), std::vector<std::string>{"x"});
  CHECK_EQ(aggregate.items.front().version, 1);
}

SERVICE_TEST(identifiers_match_byte_for_byte) {
  Repository repo;
  // "A" and "a" are two keys, so neither write conflicts with the other.
  for (const std::string id : {"A", "a", "", "B"}) {
    CHECK_EQ(repo.upsert_item(make_item(id, "p"), 0), Updated{1});
    CHECK_EQ(repo.upsert_recipient(make_recipient(id), 0), Updated{1});
  }
  const std::string_view unknown_ids[] = {"b", "B ", " B", std::string_view("B\0", 2)};
  for (const std::string_view id : unknown_ids) {
    CHECK_EQ(repo.load_item(id).has_value(), false);
    CHECK_EQ(repo.load_recipient_aggregate(id).has_value(), false);
    CHECK_EQ(repo.deactivate_item(id), false);
  }
  // The near misses above left every stored item active.
  CHECK_EQ(item_ids(repo.load_all_active_items()), (std::vector<std::string>{"", "A", "B", "a"}));
  CHECK_EQ(CHECK_PRESENT(repo.load_item("")).item_id, "");
  CHECK_EQ(CHECK_PRESENT(repo.load_recipient_aggregate("")).recipient.recipient_id, "");
}

SERVICE_TEST(deactivate_item_clears_only_is_active) {
  Repository repo;
  CHECK_EQ(repo.deactivate_item("x"), false);

  // The package is never stored: deactivation does not care.
  Item item = make_item("x", "no-such-package");
  item.shopify_product_id = "gid://shopify/Product/55";
  CHECK_EQ(repo.upsert_item(item, 0), Updated{1});
  CHECK_EQ(repo.upsert_item(item, 1), Updated{2});
  CHECK_EQ(repo.deactivate_item("y"), false);
  CHECK_EQ(CHECK_PRESENT(repo.load_item("x")).is_active, true);

  for (int call = 0; call < 2; ++call) {
    CHECK_EQ(repo.deactivate_item("x"), true);
    const Item loaded = CHECK_PRESENT(repo.load_item("x"));
    CHECK_EQ(loaded.is_active, false);
    CHECK_EQ(loaded.version, 2);
    CHECK_EQ(loaded.shopify_product_id, item.shopify_product_id);
    CHECK_EQ(loaded.display_name, item.display_name);
  }
  CHECK(repo.load_all_active_items().empty());

  // The version did not move, so a write naming it succeeds and reactivates.
  CHECK_EQ(repo.upsert_item(item, 2), Updated{3});
  CHECK_EQ(CHECK_PRESENT(repo.load_item("x")).is_active, true);
}

namespace {

// Two recipients, their packages, a package of a recipient never stored, and
// items in every kind of place, active and not.
Repository populated_repository() {
  Repository repo;
  for (const char* id : {"r1", "r2", "r3"}) {
    CHECK_EQ(repo.upsert_recipient(make_recipient(id), 0), Updated{1});
  }
  const Package packages[] = {make_package("p1", "r1"), make_package("p2", "r1"),
                              make_package("p3", "r2"), make_package("p4", "r-unstored")};
  for (const Package& package : packages) CHECK_EQ(repo.upsert_package(package, 0), Updated{1});
  const Item items[] = {make_item("i1", "p1"), make_item("i2", "p1", false),  make_item("i3", "p2"),
                        make_item("i4", "p3"), make_item("i5", "p-unstored"), make_item("i6", "p4"),
                        make_item("i7", "r1")};
  for (const Item& item : items) CHECK_EQ(repo.upsert_item(item, 0), Updated{1});
  return repo;
}

}  // namespace

SERVICE_TEST(recipient_aggregate_holds_own_packages_and_their_active_items) {
  struct Case {
    std::string_view recipient_id;
    std::vector<std::string> package_ids;
    std::vector<std::string> item_ids;
  };
  const Case cases[] = {
      {"r1", {"p1", "p2"}, {"i1", "i3"}},
      {"r2", {"p3"}, {"i4"}},
      {"r3", {}, {}},
  };
  const Repository repo = populated_repository();
  for (const Case& c : cases) {
    const auto aggregate = CHECK_PRESENT(repo.load_recipient_aggregate(c.recipient_id));
    CHECK_EQ(aggregate.recipient.recipient_id, c.recipient_id);
    CHECK_EQ(sorted_ids(aggregate.packages, &Package::package_id), c.package_ids);
    CHECK_EQ(item_ids(aggregate.items), c.item_ids);
  }
  // Stored packages name it, but no recipient is stored under it.
  CHECK_EQ(repo.load_recipient_aggregate("r-unstored").has_value(), false);
}

SERVICE_TEST(load_all_active_items_lists_active_items_wherever_they_lie) {
  CHECK(Repository().load_all_active_items().empty());

  Repository repo = populated_repository();
  CHECK_EQ(item_ids(repo.load_all_active_items()),
           (std::vector<std::string>{"i1", "i3", "i4", "i5", "i6", "i7"}));
  for (const Item& item : repo.load_all_active_items()) CHECK(repo.deactivate_item(item.item_id));
  CHECK(repo.load_all_active_items().empty());
}

SERVICE_TEST(copies_are_independent_of_the_store) {
  Repository repo;
  Recipient kept = full_recipient("r", "kept");
  CHECK_EQ(repo.upsert_recipient(kept, 0), Updated{1});
  kept.discord_username = "changed";
  kept.unresolved_fields.push_back("changed");
  CHECK_EQ(repo.upsert_package(make_package("p", "r"), 0), Updated{1});
  CHECK_EQ(repo.upsert_item(make_item("i", "p"), 0), Updated{1});

  const auto before = CHECK_PRESENT(repo.load_recipient_aggregate("r"));
  CHECK(fields_but_version(before.recipient) == fields_but_version(full_recipient("r", "kept")));
  Item copy = CHECK_PRESENT(repo.load_item("i"));
  copy.display_name = "changed";
  CHECK_EQ(CHECK_PRESENT(repo.load_item("i")).display_name, "Thing");

  // Later writes and deactivation leave copies handed out earlier alone.
  CHECK_EQ(repo.upsert_recipient(full_recipient("r", "later"), 1), Updated{2});
  Item renamed = make_item("i", "p");
  renamed.display_name = "Renamed";
  CHECK_EQ(repo.upsert_item(renamed, 1), Updated{2});
  CHECK(repo.deactivate_item("i"));
  CHECK(fields_but_version(before.recipient) == fields_but_version(full_recipient("r", "kept")));
  CHECK_EQ(before.items.front().display_name, "Thing");
  CHECK_EQ(before.items.front().is_active, true);
  CHECK_EQ(before.items.front().version, 1);
}

SERVICE_TEST(enumeration_order_differs_between_repositories) {
  // Where a map lists a key depends on the bucket its hash falls in, and each
  // repository hashes under its own random key, so the buckets of 64 keys are
  // independent, uniform choices per repository among at least 64 buckets.
  // Two repositories list all 64 alike only if those choices happen to
  // induce the same order, a chance near 1/64! (about 1e-89): a single try
  // decides, with no retry.
  std::vector<std::string> ids;
  for (int i = 0; i < 64; ++i) ids.push_back("item-" + std::to_string(i));
  const auto listing = [&ids] {
    Repository repo;
    for (const std::string& id : ids) CHECK_EQ(repo.upsert_item(make_item(id, "p"), 0), Updated{1});
    std::vector<std::string> order;
    for (const Item& item : repo.load_all_active_items()) order.push_back(item.item_id);
    return order;
  };
  const std::vector<std::string> first = listing();
  const std::vector<std::string> second = listing();
  std::vector<std::string> listed = first;
  std::ranges::sort(listed);
  std::ranges::sort(ids);
  CHECK_EQ(listed, ids);
  CHECK(first != second);
}

SERVICE_TEST(version_overflow_is_fatal_and_changes_nothing) {
  Repository repo;
  Item before = make_item("x", "p");
  before.display_name = "Before";
  CHECK_EQ(repo.upsert_item(before, 0), Updated{1});
  RepositoryTestPeer::set_item_version(repo, "x", kMax);

  Item after = before;
  after.display_name = "After";
  std::optional<service::FatalError> raised;
  try {
    (void)repo.upsert_item(after, kMax);
  } catch (const service::FatalError& error) {
    raised = error;
  }
  const auto error = CHECK_PRESENT(raised, "the overflowing write raised no fatal error");
  CHECK_EQ(error.message(), "attempt to add with overflow");
  CHECK_EQ(std::string_view(error.location().file), "crates/service/src/db/repository.cpp");
  CHECK(error.location().line > 0);

  const Item stored = CHECK_PRESENT(repo.load_item("x"));
  CHECK_EQ(stored.display_name, "Before");
  CHECK_EQ(stored.version, kMax);
  // At the limit a mismatch is still an ordinary conflict.
  CHECK_EQ(repo.upsert_item(after, 1), (Conflict{1, kMax}));
}

namespace {

struct MigrationLine {
  std::size_t offset;
  std::string_view text;
};

// Every line of the migration with its offset, as the store's schema fixes it.
constexpr MigrationLine kMigrationLines[] = {
    {0, "CREATE TABLE IF NOT EXISTS recipients ("},
    {41, "  recipient_id TEXT PRIMARY KEY,"},
    {75, "  github_item_id TEXT NULL,"},
    {104, "  shopify_customer_id TEXT NULL,"},
    {138, "  discord_username TEXT NULL,"},
    {169, "  discord_user_id TEXT NULL,"},
    {199, "  unresolved_fields TEXT NOT NULL DEFAULT '',"},
    {246, "  version INTEGER NOT NULL DEFAULT 1"},
    {284, ");"},
    {288, ""},
    {290, "CREATE TABLE IF NOT EXISTS packages ("},
    {329, "  package_id TEXT PRIMARY KEY,"},
    {361, "  recipient_id TEXT NOT NULL,"},
    {392, "  shipment_status TEXT NULL,"},
    {422, "  latest_note TEXT NULL,"},
    {448, "  unresolved_fields TEXT NOT NULL DEFAULT '',"},
    {495, "  version INTEGER NOT NULL DEFAULT 1"},
    {533, ");"},
    {537, ""},
    {539, "CREATE TABLE IF NOT EXISTS items ("},
    {575, "  item_id TEXT PRIMARY KEY,"},
    {604, "  package_id TEXT NOT NULL,"},
    {633, "  display_name TEXT NOT NULL,"},
    {664, "  ownership_mode TEXT NOT NULL,"},
    {697, "  shopify_product_id TEXT NULL,"},
    {730, "  version INTEGER NOT NULL DEFAULT 1"},
    {768, ");"},
    {772, ""},
    {774, "CREATE INDEX IF NOT EXISTS idx_packages_recipient_id ON packages(recipient_id);"},
    {855, "CREATE INDEX IF NOT EXISTS idx_items_package_id ON items(package_id);"},
    {926, ""},
};

std::string line_text(std::size_t offset, std::string_view text) {
  return std::to_string(offset) + ": " + harness::diagnostic_text(text);
}

}  // namespace

SERVICE_TEST(migration_0001_has_its_fixed_line_layout) {
  CHECK_EQ(MIGRATION_0001.size(), 928u);
  CHECK(std::ranges::all_of(
      MIGRATION_0001, [](char c) { return c != '\t' && static_cast<unsigned char>(c) < 128; }));
  for (std::size_t i = 0; i < MIGRATION_0001.size(); ++i) {
    const bool cr = MIGRATION_0001[i] == '\r';
    const bool lf = MIGRATION_0001[i] == '\n';
    if (cr) CHECK(i + 1 < MIGRATION_0001.size() && MIGRATION_0001[i + 1] == '\n');
    if (lf) CHECK(i > 0 && MIGRATION_0001[i - 1] == '\r');
  }

  // Split at each CRLF; a text not ended by one would leave a remainder.
  std::vector<std::string> actual;
  std::size_t start = 0;
  for (std::size_t end; (end = MIGRATION_0001.find("\r\n", start)) != std::string_view::npos;
       start = end + 2) {
    actual.push_back(line_text(start, MIGRATION_0001.substr(start, end - start)));
  }
  CHECK_EQ(start, MIGRATION_0001.size());
  // Line by line, so a report names the first line out of place.
  for (std::size_t i = 0; i < std::min(actual.size(), std::size(kMigrationLines)); ++i) {
    CHECK_EQ(actual[i], line_text(kMigrationLines[i].offset, kMigrationLines[i].text));
  }
  CHECK_EQ(actual.size(), std::size(kMigrationLines));
}

SERVICE_TEST(migration_0001_holds_each_table_statement_once) {
  struct Case {
    std::string_view head;
    std::size_t offset;
  };
  constexpr Case cases[] = {
      {"CREATE TABLE IF NOT EXISTS recipients", 0},
      {"CREATE TABLE IF NOT EXISTS packages", 290},
      {"CREATE TABLE IF NOT EXISTS items", 539},
  };
  for (const Case& c : cases) {
    CHECK_EQ(MIGRATION_0001.find(c.head), c.offset);
    CHECK_EQ(MIGRATION_0001.find(c.head, c.offset + 1), std::string_view::npos);
    CHECK_EQ(MIGRATION_0001.substr(c.offset + c.head.size(), 2), " (");
  }
}

constexpr harness::TestDescriptor TEST_REGISTRY[] = {
    SERVICE_TEST_ENTRY(copies_are_independent_of_the_store, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(deactivate_item_clears_only_is_active, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(each_repository_hashes_under_a_key_of_its_own, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(enumeration_order_differs_between_repositories, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(fresh_hash_keys_are_distinct_across_threads, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(identifiers_match_byte_for_byte, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(keyed_hash_matches_sip_hash_reference_vectors, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(load_all_active_items_lists_active_items_wherever_they_lie,
                       harness::TestKind::unit),
    SERVICE_TEST_ENTRY(lookups_through_views_into_longer_texts_find_their_records,
                       harness::TestKind::unit),
    SERVICE_TEST_ENTRY(migration_0001_has_its_fixed_line_layout, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(migration_0001_holds_each_table_statement_once, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(recipient_aggregate_holds_own_packages_and_their_active_items,
                       harness::TestKind::unit),
    SERVICE_TEST_ENTRY(records_are_built_with_version_0, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(same_identifier_names_one_record_of_each_kind, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(sip_hash_reads_tails_that_start_with_nonzero_bytes, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(upsert_outcome_equality_compares_variant_and_fields,
                       harness::TestKind::unit),
    SERVICE_TEST_ENTRY(upsert_outcome_text_form, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(version_overflow_is_fatal_and_changes_nothing, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(versioned_write_replaces_every_field_or_none, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(versioned_writes_follow_the_stored_version, harness::TestKind::unit),
};
static_assert(harness::in_name_order<TEST_REGISTRY>);

int main(int argc, char** argv) { return harness::test_main(argc, argv, TEST_REGISTRY); }
