// Death checks judged by what their statement's process did: a sanitizer's
// report fails the check whatever the end and whatever the text, and only
// what the statement writes to standard error is read for the text, not
// what the test wrote before the check in the same process.

#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "check_outcomes.hpp"
#include "service/harness/checks.hpp"
#include "service/harness/test_case.hpp"
#include "service/harness/test_main.hpp"

#if defined(__SANITIZE_ADDRESS__)
#define SANITIZER_NAME "AddressSanitizer"
#elif defined(__SANITIZE_THREAD__)
#define SANITIZER_NAME "ThreadSanitizer"
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SANITIZER_NAME "AddressSanitizer"
#elif __has_feature(thread_sanitizer)
#define SANITIZER_NAME "ThreadSanitizer"
#endif
#endif

namespace {

using check_outcomes::failure_of;

#if defined(SANITIZER_NAME)
int shared_without_a_lock = 0;

// What the build's sanitizer reports: a read of freed memory, or two
// threads writing one place unordered.
[[gnu::noinline]] void make_the_sanitizer_report() {
  if (std::string_view(SANITIZER_NAME) == "AddressSanitizer") {
    int* freed = new int(7);
    delete freed;
    shared_without_a_lock = *static_cast<volatile int*>(freed);
  } else {
    std::thread writer([] { shared_without_a_lock = 1; });
    shared_without_a_lock = 2;
    writer.join();
  }
}
#endif

}  // namespace

// The text a failed death check ends with. Each test below reads the text
// of its last death check only: in the child of a later one, an earlier
// check comes out failed again without running, but not with the same text.
template <class Check>
std::string failure_text_of(Check check) {
  const auto failure = failure_of(check);
  return CHECK_PRESENT(failure, "the death check held").message();
}

SERVICE_TEST(a_sanitizer_report_fails_a_death_check_whatever_the_end) {
#if !defined(SANITIZER_NAME)
  SKIP("no sanitizer in this build");
#else
  CHECK_TEXT_CONTAINS(
      failure_text_of([] { CHECK_EXITS((make_the_sanitizer_report(), std::exit(3)), 3); }),
      "\n sanitizer: SUMMARY: " SANITIZER_NAME);
#endif
}

SERVICE_TEST(a_sanitizer_report_fails_a_death_check_whatever_its_text) {
#if !defined(SANITIZER_NAME)
  SKIP("no sanitizer in this build");
#else
  CHECK_TEXT_CONTAINS(failure_text_of([] {
                        CHECK_EXITS((make_the_sanitizer_report(), std::exit(3)), 3, SANITIZER_NAME);
                      }),
                      "\n sanitizer: SUMMARY: " SANITIZER_NAME);
#endif
}

SERVICE_TEST(the_text_is_looked_for_in_what_the_statement_wrote) {
  std::cerr << "disk full, written by the test before its checks\n";
  CHECK(!failure_of([] {
           CHECK_EXITS((std::cerr << "disk full\n", std::exit(3)), 3, "disk full");
         }).has_value());
  CHECK_EQ(failure_text_of([] { CHECK_EXITS(std::exit(3), 3, "disk full"); }),
           "assertion `statement exits with status 3 and writes \"disk full\" to standard error` "
           "failed\n statement: std::exit(3)\n     ended: exited with status 3\n    stderr: \"\"");
}

constexpr harness::TestDescriptor TEST_REGISTRY[] = {
    SERVICE_TEST_ENTRY(a_sanitizer_report_fails_a_death_check_whatever_its_text,
                       harness::TestKind::unit),
    SERVICE_TEST_ENTRY(a_sanitizer_report_fails_a_death_check_whatever_the_end,
                       harness::TestKind::unit),
    SERVICE_TEST_ENTRY(the_text_is_looked_for_in_what_the_statement_wrote, harness::TestKind::unit),
};
static_assert(harness::in_name_order<TEST_REGISTRY>);

int main(int argc, char** argv) { return harness::test_main(argc, argv, TEST_REGISTRY); }
