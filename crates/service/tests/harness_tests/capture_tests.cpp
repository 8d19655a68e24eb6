// What a run on threads captures of each test, read from the results the
// runner hands its reporter: the order of what a test and the threads it
// starts write through each route, under several worker counts; a flood of
// output taken whole; a thread that outlives its test; a forked child.

#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <iostream>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

#include "in_process/in_process_executor.hpp"
#include "inner_run.hpp"
#include "outcome/test_context.hpp"
#include "running/runner.hpp"
#include "service/harness/checks.hpp"
#include "service/harness/test_case.hpp"
#include "service/harness/test_main.hpp"

namespace {

using harness::internal::TestResult;
using inner_run::inner_test;

class ResultsReporter final : public harness::internal::Reporter {
 public:
  std::vector<TestResult> results;
  void test_finished(const TestResult& result) override { results.push_back(result); }
};

// Runs `count` copies of `run` on threads, capture on, with `workers`
// workers; the results, each with its captured output.
std::vector<TestResult> run_copies(harness::RunFunction run, std::size_t count,
                                   std::size_t workers) {
  const std::vector<harness::TestDescriptor> tests(count, inner_test("copy", run));
  harness::internal::Selection selection;
  for (const auto& test : tests) selection.tests.push_back({&test, false});
  harness::internal::RunnerSettings settings;
  settings.worker_threads = workers;
  harness::internal::InProcessExecutor executor(true, workers, tests.size());
  ResultsReporter reporter;
  harness::internal::run_tests(selection, settings, executor, reporter, [] { return false; });
  return std::move(reporter.results);
}

void write_to(int fd, const std::string& text) {
  CHECK_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

constexpr int kRounds = 40;

// Each round, the test's thread and a thread it starts take turns at every
// route: a line is written before the next one starts.
harness::BodyResult write_in_turns() {
  for (int round = 0; round < kRounds; ++round) {
    const std::string n = std::to_string(round);
    std::printf("%d printf\n", round);
    std::cout << n << " cout\n";
    write_to(STDOUT_FILENO, n + " write(1)\n");
    std::thread([&n] {
      std::fprintf(stderr, "%s fprintf(stderr) on a thread\n", n.c_str());
      std::cerr << n << " cerr on a thread\n";
      std::string first = n + " writev";
      std::string second = " on a thread\n";
      const iovec pieces[] = {{first.data(), first.size()}, {second.data(), second.size()}};
      CHECK_EQ(::writev(STDERR_FILENO, pieces, 2),
               static_cast<ssize_t>(first.size() + second.size()));
    }).join();
    std::fputs((n + " fputs\n").c_str(), stderr);
    std::clog << n << " clog" << std::endl;
  }
  return harness::BodyResult::success();
}

std::string written_in_turns() {
  std::string text;
  for (int round = 0; round < kRounds; ++round) {
    const std::string n = std::to_string(round);
    for (const char* route :
         {" printf\n", " cout\n", " write(1)\n", " fprintf(stderr) on a thread\n",
          " cerr on a thread\n", " writev on a thread\n", " fputs\n", " clog\n"}) {
      text += n + route;
    }
  }
  return text;
}

}  // namespace

SERVICE_TEST(output_keeps_its_order_whatever_the_worker_count) {
  const std::string expected = written_in_turns();
  for (const std::size_t workers : {1, 4, 15}) {
    const std::vector<TestResult> results = run_copies(&write_in_turns, 30, workers);
    CHECK_EQ(results.size(), 30);
    for (const TestResult& result : results) {
      CHECK(result.verdict == harness::internal::Verdict::passed);
      CHECK_EQ(result.captured_output, expected);
    }
  }
}

namespace flood {
constexpr std::size_t kBlock = std::size_t{64} * 1024;
constexpr std::size_t kBlocks = 800;  // 50 MiB

// Block `i`: its number, then letters, through a route that changes with it.
std::string block(std::size_t i) {
  std::string text = std::to_string(i) + ":";
  text.resize(kBlock, static_cast<char>('a' + i % 26));
  return text;
}

harness::BodyResult write_fifty_mebibytes() {
  for (std::size_t i = 0; i < kBlocks; ++i) {
    const std::string text = block(i);
    switch (i % 3) {
      case 0: CHECK_EQ(std::fwrite(text.data(), 1, text.size(), stdout), text.size()); break;
      case 1: write_to(STDOUT_FILENO, text); break;
      default: std::cout << text; break;
    }
  }
  return harness::BodyResult::success();
}
}  // namespace flood

SERVICE_TEST(fifty_mebibytes_are_captured_whole) {
  const std::vector<TestResult> results = run_copies(&flood::write_fifty_mebibytes, 1, 1);
  CHECK_EQ(results.size(), 1);
  const std::string& output = results[0].captured_output;
  CHECK_EQ(output.size(), flood::kBlock * flood::kBlocks);
  for (std::size_t i = 0; i < flood::kBlocks; ++i) {
    // Compared block by block, so that a failure names the first one lost.
    CHECK_EQ(output.compare(i * flood::kBlock, flood::kBlock, flood::block(i)), 0);
  }
}

namespace outliving {
std::binary_semaphore started{0};
std::binary_semaphore test_ended{0};
std::binary_semaphore written{0};

harness::BodyResult leave_a_thread() {
  std::thread([] {
    std::cout << "while the test runs\n";
    started.release();
    test_ended.acquire();
    // The test's output is closed and its result handed on: this goes to
    // the console, and the thread's hold on the context keeps it valid.
    std::cout << "after the test ended: on the console, not in its result\n";
    written.release();
  }).detach();
  started.acquire();
  return harness::BodyResult::success();
}
}  // namespace outliving

SERVICE_TEST(a_thread_that_outlives_its_test_writes_to_the_console) {
  const std::vector<TestResult> results = run_copies(&outliving::leave_a_thread, 1, 1);
  CHECK_EQ(results.size(), 1);
  outliving::test_ended.release();
  outliving::written.acquire();
  CHECK_EQ(results[0].captured_output, "while the test runs\n");
}

namespace forking {
harness::BodyResult fork_a_child() {
  std::printf("before the fork\n");
  const pid_t child = ::fork();
  if (child == 0) {
    // The child's one thread writes to its own descriptors.
    ::_exit(harness::internal::this_threads_binding.context == nullptr ? 0 : 1);
  }
  int status = 0;
  CHECK(child > 0 && ::waitpid(child, &status, 0) == child);
  CHECK(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::printf("after the fork\n");
  return harness::BodyResult::success();
}
}  // namespace forking

SERVICE_TEST(a_forked_child_forgets_the_tests_output) {
  const std::vector<TestResult> results = run_copies(&forking::fork_a_child, 1, 1);
  CHECK_EQ(results.size(), 1);
  CHECK(results[0].verdict == harness::internal::Verdict::passed);
  CHECK_EQ(results[0].captured_output, "before the fork\nafter the fork\n");
}

constexpr harness::TestDescriptor TEST_REGISTRY[] = {
    SERVICE_TEST_ENTRY(a_forked_child_forgets_the_tests_output, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(a_thread_that_outlives_its_test_writes_to_the_console,
                       harness::TestKind::unit),
    SERVICE_TEST_ENTRY(fifty_mebibytes_are_captured_whole, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(output_keeps_its_order_whatever_the_worker_count, harness::TestKind::unit),
};
static_assert(harness::in_name_order<TEST_REGISTRY>);

int main(int argc, char** argv) { return harness::test_main(argc, argv, TEST_REGISTRY); }
