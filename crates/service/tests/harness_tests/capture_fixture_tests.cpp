// A registry of tests that write to standard output and standard error
// through every ordinary route: C stdio, the descriptors, the C++ streams,
// threads they start, a thread that goes on writing after its test ended,
// and a logger thread that a static object started before main. Run on
// threads with capture on, what a test and its threads write is the test's
// and shows only in its failure; with capture off, it goes to the console
// as it is written. The failures here are deliberate.
//
// The approved reports hold the line and column of each failing check, so
// a change above one must keep its number of lines.

#include <sys/uio.h>
#include <unistd.h>

// The assertion is the point of a test here, in every build.
#undef NDEBUG
#include <array>
#include <atomic>
#include <cassert>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <iostream>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "fixture_faults.hpp"
#include "service/harness/checks.hpp"
#include "service/harness/test_case.hpp"
#include "service/harness/test_main.hpp"

SERVICE_FIXTURE_SANITIZER_OPTIONS("")

namespace {

void write_to(int fd, std::string_view text) {
  const ssize_t written = ::write(fd, text.data(), text.size());
  CHECK(written == static_cast<ssize_t>(text.size()));
}

// A thread that a static object starts before main, as a logging library
// does: it writes a line as it starts, then what it is asked to, and it
// never ends. Everything it uses lives as long as the process.
class Logger {
 public:
  Logger() {
    std::thread([this] { serve(); }).detach();
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return started_; });
  }

  // Has the logger write `line` to standard error, and waits until it has.
  void write(std::string line) {
    std::unique_lock lock(mutex_);
    request_ = std::move(line);
    asked_.notify_one();
    done_.wait(lock, [this] { return request_.empty(); });
  }

  // Has the logger abort the process, through a flag that orders nothing
  // between the caller and the logger: what the crash line's handler reads
  // on the logger's thread must be ordered by the harness itself.
  void abort_soon() { abort_.store(true, std::memory_order_relaxed); }

 private:
  void serve() {
    std::fprintf(stderr, "logger: started before main\n");
    std::unique_lock lock(mutex_);
    started_ = true;
    done_.notify_all();
    for (;;) {
      if (asked_.wait_for(lock, std::chrono::milliseconds(1),
                          [this] { return !request_.empty(); })) {
        std::clog << request_ << std::endl;
        request_.clear();
        done_.notify_all();
      }
      if (abort_.load(std::memory_order_relaxed)) std::abort();
    }
  }

  std::mutex mutex_;
  std::condition_variable asked_;
  std::condition_variable done_;
  bool started_ = false;
  std::string request_;
  std::atomic<bool> abort_{false};
};

Logger& logger = *new Logger;

// Each route a test can write through, in this order, one line each.
void write_through_every_route() {
  std::printf("printf\n");
  std::puts("puts");
  std::fputs("fputs\n", stdout);
  std::fwrite("fwrite\n", 1, 7, stdout);
  std::putchar('p');
  std::putchar('\n');
  errno = ENOENT;
  std::perror("perror");
  std::fprintf(stderr, "fprintf(stderr)\n");
  write_to(STDOUT_FILENO, "write(1)\n");
  write_to(STDERR_FILENO, "write(2)\n");
  std::array<char, 7> first{'w', 'r', 'i', 't', 'e', 'v', '('};
  std::array<char, 3> second{'1', ')', '\n'};
  std::array<iovec, 2> pieces{iovec{first.data(), first.size()},
                              iovec{second.data(), second.size()}};
  CHECK(::writev(STDOUT_FILENO, pieces.data(), 2) == 10);
  CHECK(::dprintf(STDERR_FILENO, "dprintf(%d)\n", 2) == 11);
  std::cout << "std::cout" << std::endl;
  std::cerr << "std::cerr\n";
  std::clog << "std::clog\n";
}

// Set by the test that leaves a thread writing, for the test after it.
std::atomic<bool> late_writer_may_write{false};
std::atomic<bool> late_writer_wrote{false};

}  // namespace

SERVICE_TEST(asks_a_thread_started_before_main_to_abort) {
  logger.abort_soon();
  std::this_thread::sleep_for(std::chrono::seconds(30));
  CHECK(!"the logger was to end the process");
}

// What it printed, and assert's own message, come out before the crash line.
SERVICE_TEST(asserts_after_printing) {
  std::printf("printed before the assertion\n");
  assert(!"the line above says why");
}

SERVICE_TEST(asks_a_thread_started_before_main_to_write) {
  std::cout << "the test's own line\n";
  logger.write("logger: asked by a test");
}

SERVICE_TEST(fails_after_writing_through_every_route) {
  write_through_every_route();
  CHECK(false);
}

SERVICE_TEST(fails_after_writing_from_a_thread_it_started) {
  std::printf("1. printf on the test's thread\n");
  write_to(STDERR_FILENO, "2. write(2, ...) on the test's thread\n");
  std::cerr << "3. std::cerr on the test's thread\n";
  std::thread([] {
    std::printf("4. printf on a thread the test started\n");
    std::cout << "5. std::cout on a thread the test started\n";
  }).join();
  std::cout << "6. std::cout on the test's thread\n";
  CHECK(false);
}

// Its thread writes while the test runs, and goes on once it has ended:
// the test after it lets the thread write a line, which reaches the console.
SERVICE_TEST(leaves_a_thread_writing) {
  std::atomic<bool> written{false};
  std::thread([&written] {
    std::cout << "from the left thread, while its test runs\n";
    written.store(true);
    while (!late_writer_may_write.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::printf("from the left thread, after its test ended\n");
    std::fflush(stdout);
    late_writer_wrote.store(true);
    // On until the process ends, through routes that write nothing (and
    // flush nothing, which would move other tests' uncaptured output).
    for (;;) {
      std::cout << "";
      std::fputs("", stdout);
      const ssize_t nothing = ::write(STDOUT_FILENO, "", 0);
      (void)nothing;
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  }).detach();
  while (!written.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

SERVICE_TEST(lets_the_left_thread_write) {
  late_writer_may_write.store(true);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!late_writer_wrote.load() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  CHECK(late_writer_wrote.load());
}

SERVICE_TEST(passes_after_writing_from_threads_it_started) {
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([i] {
      for (int line = 0; line < 100; ++line) {
        std::printf("thread %d, printf line %d\n", i, line);
        std::cout << "thread " << i << ", std::cout line " << line << '\n';
        write_to(STDERR_FILENO, "write(2)\n");
      }
    });
  }
  for (auto& thread : threads) thread.join();
}

SERVICE_TEST(passes_after_writing_through_every_route) { write_through_every_route(); }

// Wide output cannot be captured: it reaches the console through the C
// library's own streams, whole, when they are flushed (at the latest, as the
// process ends).
SERVICE_TEST(writes_wide_characters) {
  CHECK(std::fwide(stdout, 1) > 0);
  CHECK(std::wprintf(L"wprintf: %ls\n", L"wide") == 14);
  CHECK(std::fputws(L"fputws to stderr\n", stderr) >= 0);
  CHECK(std::putwchar(L'w') == L'w');
  CHECK(std::fputwc(L'\n', stdout) == L'\n');
}

constexpr harness::TestDescriptor TEST_REGISTRY[] = {
    harness::ignored(
        SERVICE_TEST_ENTRY(asks_a_thread_started_before_main_to_abort, harness::TestKind::unit),
        "ends the process; run with --ignored"),
    SERVICE_TEST_ENTRY(asks_a_thread_started_before_main_to_write, harness::TestKind::unit),
    harness::ignored(SERVICE_TEST_ENTRY(asserts_after_printing, harness::TestKind::unit),
                     "ends the process; run with --ignored"),
    SERVICE_TEST_ENTRY(fails_after_writing_from_a_thread_it_started, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(fails_after_writing_through_every_route, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(leaves_a_thread_writing, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(lets_the_left_thread_write, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(passes_after_writing_from_threads_it_started, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(passes_after_writing_through_every_route, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(writes_wide_characters, harness::TestKind::unit),
};
static_assert(harness::in_name_order<TEST_REGISTRY>);

int main(int argc, char** argv) { return harness::test_main(argc, argv, TEST_REGISTRY); }
