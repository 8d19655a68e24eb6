// A registry of tests on fixtures, so that their reports can be compared
// with approved text: each step writes its name, a failure in any of them
// fails the test with every report in the order they came, and the
// tear-down runs whatever became of the set-up and the body.

#include <iostream>
#include <stdexcept>
#include <string>

#include "service/harness/checks.hpp"
#include "service/harness/test_case.hpp"
#include "service/harness/test_main.hpp"

namespace {

// Writes each step, so that the output shows which ran and in what order.
class Journal {
 public:
  Journal() { std::cout << "constructor\n"; }
  ~Journal() { std::cout << "destructor\n"; }
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

 protected:
  void set_up() {
    std::cout << "set_up\n";
    rows_ = 3;
  }
  void tear_down() {
    std::cout << "tear_down\n";
    EXPECT_EQ(rows_, 3) << "the body left the rows changed";
  }

  int rows_ = 0;
};

// Sets up in its constructor, which may fail, and has no steps of its own.
struct Opened {
  Opened() {
    std::cout << "opening\n";
    CHECK_TEXT_EQ(name, "ledger") << "the set-up failed";
  }
  std::string name = "journal";
};

// Its set-up fails.
class FailingSetUp : public Journal {
 protected:
  void set_up() {
    Journal::set_up();
    CHECK(rows_ == 0) << "in set_up";
  }
};

}  // namespace

SERVICE_TEST_F(FailingSetUp, set_up_that_fails_skips_the_body_not_the_tear_down) {
  std::cout << "not written: the set-up failed\n";
}

SERVICE_TEST_F(Journal, body_and_tear_down_each_fail_in_turn) {
  std::cout << "body sees " << rows_ << " rows\n";
  rows_ = 4;
  CHECK(rows_ == 5);
}

SERVICE_TEST_F(Opened, a_constructor_that_fails_ends_the_test) {
  std::cout << "not written: " << name << '\n';
}

SERVICE_TEST_F(Journal, passes_through_every_step) { EXPECT_EQ(rows_, 3); }

SERVICE_TEST_F(Journal, tear_down_after_a_skip_fails_the_test) {
  rows_ = 0;
  SKIP("skipped in the body");
}

SERVICE_TEST_F(Journal, tears_down_after_an_exception) {
  throw std::runtime_error("thrown by the body");
}

constexpr harness::TestDescriptor TEST_REGISTRY[] = {
    SERVICE_TEST_ENTRY(a_constructor_that_fails_ends_the_test, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(body_and_tear_down_each_fail_in_turn, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(passes_through_every_step, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(set_up_that_fails_skips_the_body_not_the_tear_down, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(tear_down_after_a_skip_fails_the_test, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(tears_down_after_an_exception, harness::TestKind::unit),
};
static_assert(harness::in_name_order<TEST_REGISTRY>);

int main(int argc, char** argv) { return harness::test_main(argc, argv, TEST_REGISTRY); }
