// The failures of a running test as its threads report them, read from the
// results of inner runs on test threads: checks that let the test go on,
// each reported where it happened and the first one the test's; a check
// that ends its test failing on a thread the test started; many threads
// failing at once; a failure that comes after its test has ended.

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <iostream>
#include <latch>
#include <semaphore>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "inner_run.hpp"
#include "service/harness/checks.hpp"
#include "service/harness/test_case.hpp"
#include "service/harness/test_main.hpp"

namespace {

using harness::internal::TestResult;
using harness::internal::Verdict;
using inner_run::inner_test;
using inner_run::RecordingReporter;
using inner_run::run_inner;
using inner_run::select_all;
using inner_run::with_workers;

// The one result of running `test`. REQUIRES: `test` outlives every thread
// it starts, as a registry's entries do.
TestResult result_of(const harness::TestDescriptor& test) {
  RecordingReporter reporter;
  (void)run_inner(select_all({&test, 1}), with_workers(1), reporter);
  CHECK_EQ(reporter.results.size(), 1);
  return reporter.results.front();
}

TestResult result_of(std::string_view name, harness::RunFunction run) {
  return result_of(inner_test(name, run));
}

std::size_t count_of(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

std::size_t position_of(std::string_view text, std::string_view part) {
  const auto at = text.find(part);
  CHECK(at != std::string_view::npos)
      << "no " << harness::quoted_text(part) << " in " << harness::quoted_text(text);
  return at;
}

constexpr std::string_view kHint = "note: set SERVICE_BACKTRACE=1";

// A line of this file, as a result's place begins; the column that follows
// is the compiler's to choose.
std::string in_this_file(unsigned line) {
  return "crates/service/tests/harness_tests/test_failures_tests.cpp:" + std::to_string(line) + ':';
}

}  // namespace

namespace going_on {
unsigned first_line = 0;
harness::BodyResult fail_twice_then_write() {
  first_line = __LINE__ + 1;
  EXPECT_EQ(1, 2);
  EXPECT(false) << "second";
  std::cout << "written after both\n";
  return harness::BodyResult::success();
}
}  // namespace going_on

SERVICE_TEST(failures_that_go_on_are_each_reported_and_the_first_is_the_tests) {
  const TestResult result = result_of("twice", going_on::fail_twice_then_write);
  CHECK(result.verdict == Verdict::failed);
  CHECK_EQ(result.failure_message, "assertion `left == right` failed\n  left: 1\n right: 2");
  CHECK_TEXT_STARTS_WITH(result.failure_location, in_this_file(going_on::first_line));
  const std::string& output = result.captured_output;
  const std::size_t first = position_of(output, "\n  left: 1\n right: 2\n");
  const std::size_t second = position_of(output, "assertion failed: false\nsecond\n");
  CHECK_LT(first, second);
  CHECK_LT(second, position_of(output, "written after both\n"));
  // The hint is the first shown failure's of the whole process, at most:
  // right after it, never after another.
  CHECK_LE(count_of(output, kHint), 1);
  if (const auto hint = output.find(kHint); hint != std::string::npos) CHECK_LT(hint, second);
}

namespace started_thread {
std::atomic<bool> went_on_after_the_check{false};
std::atomic<bool> test_went_on{false};
unsigned check_line = 0;
harness::BodyResult end_a_started_thread() {
  std::thread([] {
    check_line = __LINE__ + 1;
    CHECK(1 + 1 == 3);
    went_on_after_the_check = true;
  }).join();
  test_went_on = true;
  return harness::BodyResult::success();
}
}  // namespace started_thread

SERVICE_TEST(a_check_that_ends_its_test_on_a_started_thread_ends_that_thread_alone) {
  const TestResult result = result_of("starts", started_thread::end_a_started_thread);
  CHECK(result.verdict == Verdict::failed);
  CHECK_EQ(result.failure_message, "assertion failed: 1 + 1 == 3");
  CHECK_TEXT_STARTS_WITH(result.failure_location, in_this_file(started_thread::check_line));
  CHECK(!started_thread::went_on_after_the_check);
  CHECK(started_thread::test_went_on);
  CHECK_EQ(count_of(result.captured_output, "thread 'starts' ("), 1);
}

namespace many_threads {
constexpr int kThreads = 8;
constexpr int kFailuresEach = 25;
harness::BodyResult fail_on_every_thread_at_once() {
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&start, t] {
      start.arrive_and_wait();
      for (int i = 0; i < kFailuresEach; ++i) EXPECT_EQ(t, -1) << "thread " << t << " #" << i;
    });
  }
  for (std::thread& thread : threads) thread.join();
  return harness::BodyResult::success();
}
}  // namespace many_threads

SERVICE_TEST(failures_on_many_threads_at_once_are_each_reported_whole) {
  const TestResult result = result_of("many", many_threads::fail_on_every_thread_at_once);
  CHECK(result.verdict == Verdict::failed);
  const std::string& output = result.captured_output;
  CHECK_EQ(count_of(output, "failed at "), many_threads::kThreads * many_threads::kFailuresEach);
  // Each report whole: its own value and message follow each other.
  for (int t = 0; t < many_threads::kThreads; ++t) {
    for (int i = 0; i < many_threads::kFailuresEach; ++i) {
      CONTEXT("thread ", t, " #", i);
      EXPECT_EQ(count_of(output, "  left: " + std::to_string(t) + "\n right: -1\nthread " +
                                     std::to_string(t) + " #" + std::to_string(i) + "\n"),
                1);
    }
  }
}

namespace late {
std::binary_semaphore test_ended{0};
std::binary_semaphore thread_failed{0};
harness::BodyResult leave_a_thread_that_fails_later() {
  std::thread([] {
    test_ended.acquire();
    EXPECT(false) << "too late";
    thread_failed.release();
  }).detach();
  return harness::BodyResult::success();
}

// Standard error in a file of its own for the scope, read back at the end.
class StandardErrorInFile {
 public:
  StandardErrorInFile() : saved_(::dup(STDERR_FILENO)) {
    char path[] = "/tmp/late_failure_XXXXXX";
    file_ = ::mkstemp(path);
    CHECK_GE(file_, 0);
    ::unlink(path);
    CHECK_EQ(::dup2(file_, STDERR_FILENO), STDERR_FILENO);
  }
  ~StandardErrorInFile() {
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    ::close(file_);
  }
  StandardErrorInFile(const StandardErrorInFile&) = delete;
  StandardErrorInFile& operator=(const StandardErrorInFile&) = delete;

  std::string text() const {
    std::string text;
    char buffer[4096];
    for (off_t at = 0;;) {
      const ssize_t got = ::pread(file_, buffer, sizeof buffer, at);
      if (got <= 0) return text;
      text.append(buffer, static_cast<std::size_t>(got));
      at += got;
    }
  }

 private:
  int saved_;
  int file_ = -1;
};
}  // namespace late

SERVICE_TEST(a_failure_after_its_test_ended_goes_to_standard_error_and_fails_nothing) {
  const late::StandardErrorInFile errors;
  // Its thread outlives it, and reads its name after it has ended.
  static const harness::TestDescriptor test =
      inner_test("left_behind", late::leave_a_thread_that_fails_later);
  const TestResult result = result_of(test);
  late::test_ended.release();
  late::thread_failed.acquire();
  CHECK(result.verdict == Verdict::passed);
  CHECK(result.captured_output.empty());
  const std::string written = errors.text();
  CHECK_LT(position_of(written, "assertion failed: false\ntoo late\n"),
           position_of(written,
                       "note: this failure came after test 'left_behind' had ended, and "
                       "fails nothing\n"));
}

constexpr harness::TestDescriptor TEST_REGISTRY[] = {
    SERVICE_TEST_ENTRY(a_check_that_ends_its_test_on_a_started_thread_ends_that_thread_alone,
                       harness::TestKind::unit),
    SERVICE_TEST_ENTRY(a_failure_after_its_test_ended_goes_to_standard_error_and_fails_nothing,
                       harness::TestKind::unit),
    SERVICE_TEST_ENTRY(failures_on_many_threads_at_once_are_each_reported_whole,
                       harness::TestKind::unit),
    SERVICE_TEST_ENTRY(failures_that_go_on_are_each_reported_and_the_first_is_the_tests,
                       harness::TestKind::unit),
};
static_assert(harness::in_name_order<TEST_REGISTRY>);

int main(int argc, char** argv) { return harness::test_main(argc, argv, TEST_REGISTRY); }
