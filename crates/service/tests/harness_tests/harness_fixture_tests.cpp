// A registry of tests that pass, fail and misbehave in every way the harness
// must report, so that its console report can be compared with approved text.
// Every failure here is deliberate.

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <limits>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "service/db/repository.hpp"
#include "service/db/upsert_outcome.hpp"
#include "service/harness/checks.hpp"
#include "service/harness/test_case.hpp"
#include "service/harness/test_main.hpp"
#include "repository_test_peer.hpp"

namespace {

struct NotAnException {
  int code;
};

}  // namespace

SERVICE_TEST(passes_and_prints) {
  std::cout << "written to standard output\n";
  std::cerr << "written to standard error\n";
  std::clog << "written to the log stream\n";
  CHECK_EQ(std::vector<std::string>{"a"}.size(), 1);
}

SERVICE_TEST(truth_check_fails) {
  std::cout << "output before the failure\n";
  const int answer = 41;
  CHECK(answer == 42);
}

SERVICE_TEST(equality_check_of_outcomes_fails) {
  const service::db::UpsertOutcome outcome = service::db::Updated{2};
  CHECK_EQ(outcome, service::db::UpsertOutcome(service::db::Conflict{0, 1}));
}

SERVICE_TEST(equality_check_of_texts_fails) {
  const std::optional<std::string> read_back = std::nullopt;
  CHECK_EQ(read_back, std::optional<std::string>("quote \" backslash \\ tab \t"));
}

SERVICE_TEST(presence_check_fails_on_absent_value) {
  const std::optional<int> nothing;
  const int value = CHECK_PRESENT(nothing);
  CHECK_EQ(value, 0);
}

SERVICE_TEST(presence_check_with_text_fails) {
  const int value = CHECK_PRESENT(std::optional<int>(), "the value should be there");
  CHECK_EQ(value, 0);
}

SERVICE_TEST(throws_standard_exception) {
  throw std::runtime_error("the disk is on fire");
}

SERVICE_TEST(throws_foreign_type) {
  throw NotAnException{7};
}

SERVICE_TEST(runs_out_of_memory) {
  // What an allocation that cannot be served throws. A real request of an
  // impossible size would do the same here, but the sanitizers' allocators
  // end the process on it instead.
  throw std::bad_alloc();
}

SERVICE_TEST(version_overflow_ends_the_test) {
  service::db::Repository repo;
  service::db::Item item{.item_id = "x", .package_id = "p", .display_name = "X"};
  (void)repo.upsert_item(item, 0);
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  service::db::RepositoryTestPeer::set_item_version(repo, "x", kMax);
  (void)repo.upsert_item(item, kMax);
}

SERVICE_TEST(returns_nonzero_status) {
  std::cout << "about to return 3\n";
  return 3;
}

SERVICE_TEST(returns_zero_status) {
  return 0;
}

// Two tests that write one character at a time while the other does the
// same: each one's captured output must hold only its own characters.
namespace {
void write_one_character_at_a_time(char c) {
  for (int line = 0; line < 4; ++line) {
    for (int i = 0; i < 60; ++i) {
      std::cout << c;
      std::this_thread::yield();
    }
    std::cout << '\n';
  }
}
}  // namespace

SERVICE_TEST(writes_alongside_another_a) {
  write_one_character_at_a_time('a');
  CHECK(false);
}

SERVICE_TEST(writes_alongside_another_b) {
  write_one_character_at_a_time('b');
  CHECK(false);
}

SERVICE_TEST(ignored_with_message) {
  CHECK(false);
}

SERVICE_TEST(fails_as_expected) {
  CHECK_EQ(1 + 1, 3);
}

constexpr harness::TestDescriptor TEST_REGISTRY[] = {
    SERVICE_TEST_ENTRY(equality_check_of_outcomes_fails, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(equality_check_of_texts_fails, harness::TestKind::unit),
    harness::expecting_failure(SERVICE_TEST_ENTRY(fails_as_expected, harness::TestKind::unit),
                               "left == right"),
    harness::ignored(SERVICE_TEST_ENTRY(ignored_with_message, harness::TestKind::unit),
                     "waiting for the fixture data"),
    SERVICE_TEST_ENTRY(passes_and_prints, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(presence_check_fails_on_absent_value, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(presence_check_with_text_fails, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(returns_nonzero_status, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(returns_zero_status, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(runs_out_of_memory, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(throws_foreign_type, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(throws_standard_exception, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(truth_check_fails, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(version_overflow_ends_the_test, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(writes_alongside_another_a, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(writes_alongside_another_b, harness::TestKind::unit),
};
static_assert(harness::in_name_order<TEST_REGISTRY>);

int main(int argc, char** argv) { return harness::test_main(argc, argv, TEST_REGISTRY); }
