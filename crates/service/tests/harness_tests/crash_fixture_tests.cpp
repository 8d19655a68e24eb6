// A registry of tests that end or take over their process: they crash, exit,
// hang, write through C stdio and system calls, from threads of their own,
// and a lot. The isolation build must report each as the test's own result
// and go on; a build that runs tests on threads must say which test crashed.
// Every failure here is deliberate.
//
// `hangs` is ignored, so that only a run that asks for it (with
// --ensure-time and a small limit, or to be interrupted) waits on it.
//
// The approved reports hold the file, line and column of each failing check
// from `fails_a_check` to `prints_with_printf`. So that those stay put, the
// tests after them in name order are defined before them, and a change above
// one of those checks must keep its number of lines.

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string>
#include <thread>

#include "fixture_faults.hpp"
#include "service/harness/checks.hpp"
#include "service/harness/test_case.hpp"
#include "service/harness/test_main.hpp"

SERVICE_FIXTURE_SANITIZER_OPTIONS("")

namespace {

void write_to_descriptor(int fd, std::string_view text) {
  const ssize_t written = ::write(fd, text.data(), text.size());
  CHECK(written == static_cast<ssize_t>(text.size()));
}

void throw_runtime_error() { throw std::runtime_error("thrown through noexcept"); }
void call_through_noexcept(void (*call)()) noexcept { call(); }

}  // namespace

SERVICE_TEST(aborts) {
  std::cout << "about to abort\n";
  std::abort();
}

// Passes, then its process dies on the way out.
SERVICE_TEST(aborts_after_it_passed) {
  std::atexit([] { std::abort(); });
}

SERVICE_TEST(aborts_on_a_thread_it_started) {
  std::thread([] { std::abort(); }).join();
}

SERVICE_TEST(exits_with_status_0) {
  std::cout << "about to exit with status 0\n";
  std::exit(0);
}

SERVICE_TEST(exits_with_status_3) {
  std::printf("about to exit with status 3\n");
  std::exit(3);
}

SERVICE_TEST(segfaults) {
  std::cout << "about to write where no one may\n";
  fixture::write_to_a_protected_page();
}

SERVICE_TEST(terminates) { call_through_noexcept(throw_runtime_error); }

// 4 MiB, more than any pipe holds, through both kinds of output.
SERVICE_TEST(writes_several_mebibytes) {
  const std::string line(63, 'x');
  for (int i = 0; i < 32 * 1024; ++i) std::cout << line << '\n';
  for (int i = 0; i < 32 * 1024; ++i) std::printf("%s\n", line.c_str());
}

SERVICE_TEST(fails_a_check) {
  std::cout << "before the check\n";
  CHECK(1 + 1 == 3);
}

SERVICE_TEST(hangs) {
  std::cout << "waiting for ever\n";
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

SERVICE_TEST(kills_itself) { std::raise(SIGKILL); }

SERVICE_TEST(overflows_its_stack) {
  std::cout << "diving\n";
  CHECK(fixture::dive(0) != 0);
}

SERVICE_TEST(passes) { std::printf("passing, with output nobody asked to see\n"); }

SERVICE_TEST(prints_from_a_thread) {
  std::cout << "from the test's thread\n";
  std::thread([] {
    std::cout << "from a thread the test started, through std::cout\n";
    std::printf("from a thread the test started, through printf\n");
  }).join();
  CHECK(false);
}

SERVICE_TEST(prints_with_printf) {
  std::printf("printf, ");
  std::cout << "then std::cout, ";
  write_to_descriptor(STDOUT_FILENO, "then write(2)\n");
  std::puts("puts");
  std::fprintf(stderr, "fprintf to standard error\n");
  std::cerr << "std::cerr\n";
  CHECK(false);
}

constexpr harness::TestDescriptor TEST_REGISTRY[] = {
    SERVICE_TEST_ENTRY(aborts, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(aborts_after_it_passed, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(aborts_on_a_thread_it_started, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(exits_with_status_0, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(exits_with_status_3, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(fails_a_check, harness::TestKind::unit),
    harness::ignored(SERVICE_TEST_ENTRY(hangs, harness::TestKind::unit),
                     "runs only with --ensure-time and a small time limit"),
    SERVICE_TEST_ENTRY(kills_itself, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(overflows_its_stack, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(passes, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(prints_from_a_thread, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(prints_with_printf, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(segfaults, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(terminates, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(writes_several_mebibytes, harness::TestKind::unit),
};
static_assert(harness::in_name_order<TEST_REGISTRY>);

int main(int argc, char** argv) { return harness::test_main(argc, argv, TEST_REGISTRY); }
