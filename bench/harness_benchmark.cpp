// The harness's overhead against its floors and a peer.
//
// Three generated suites (harness_suites.hpp) run in this process through
// harness::run_harness with one worker per processor, their report going to
// /dev/null. In the same run, each is set against a floor or a peer:
//
//   trivial  the thread floor: creating and joining as many threads, as many
//            at once, with nothing else
//   spin     the ideal N x t / workers, and the same bodies under GoogleTest
//   write    per test, what capture adds to writing 64 KiB (writing to
//            std::cout minus writing the same lines to a discarding stream),
//            against one copy of the 64 KiB
//
// Each figure is the median over --repetitions runs (5; 1 with --smoke), after
// one warm-up run. Wall-clock time, so other load on the machine shows.
// Exit status 1 when a run failed or did not run every test; never because of
// a figure.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "harness/environment.hpp"
#include "harness/test_main.hpp"
#include "harness/worker_count.hpp"
#include "harness_suites.hpp"
#include "report_table.hpp"

#if SERVICE_BENCH_GTEST
#include "gtest_peer.hpp"
#endif

namespace {

// Points standard output at /dev/null for its lifetime, for the reports of
// the runs being timed; the table is written after.
class QuietStandardOutput {
 public:
  QuietStandardOutput() {
    std::fflush(stdout);
    saved_ = ::dup(STDOUT_FILENO);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ < 0 || null < 0 || ::dup2(null, STDOUT_FILENO) < 0) {
      std::perror("redirecting standard output");
      std::exit(1);
    }
    ::close(null);
  }
  ~QuietStandardOutput() {
    std::fflush(stdout);
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
  }
  QuietStandardOutput(const QuietStandardOutput&) = delete;
  QuietStandardOutput& operator=(const QuietStandardOutput&) = delete;

 private:
  int saved_ = -1;
};

using Clock = std::chrono::steady_clock;

double milliseconds_of(const std::function<void()>& work) {
  const auto start = Clock::now();
  work();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

struct Settings {
  int repetitions = 5;
  bool warm_up = true;
  std::size_t workers = 1;
};

class Driver {
 public:
  explicit Driver(Settings settings) : settings_(settings) {}

  bool ok() const { return failures_.empty(); }
  const std::vector<std::string>& failures() const { return failures_; }

  // The harness's run of `suite` with every worker, in milliseconds.
  double harness_run(harness::Registry suite) {
    bench::reset_body_totals();
    const std::string threads = std::to_string(settings_.workers);
    const std::string_view arguments[] = {"harness_benchmark", "--test-threads", threads};
    harness::Environment environment;
    environment.available_parallelism = settings_.workers;
    int status = 0;
    const double elapsed = milliseconds_of([&] {
      QuietStandardOutput quiet;
      status = harness::run_harness(arguments, suite, environment);
    });
    expect(status == harness::kExitSuccess, "the harness run of " + prefix(suite) + " failed");
    expect(bench::body_totals().runs == suite.size(),
           "the harness run of " + prefix(suite) + " did not run every test");
    return elapsed;
  }

  // Creating and joining `count` threads that each run `body` (nothing by
  // default), at most `workers` at once, in milliseconds.
  double thread_floor(std::size_t count, void (*body)() = nullptr) {
    return milliseconds_of([&] {
      std::deque<std::thread> running;
      for (std::size_t i = 0; i < count; ++i) {
        if (running.size() == settings_.workers) {
          running.front().join();
          running.pop_front();
        }
        running.emplace_back([body] {
          if (body) body();
        });
      }
      for (std::thread& thread : running) thread.join();
    });
  }

  // `count` runs of `body` shared out among `workers` threads started once:
  // what the machine gives that work without a thread per run.
  double long_lived_floor(std::size_t count, void (*body)()) {
    return milliseconds_of([&] {
      std::atomic<std::size_t> next{0};
      std::vector<std::jthread> workers;
      for (std::size_t w = 0; w < settings_.workers; ++w) {
        workers.emplace_back([&] {
          while (next.fetch_add(1) < count) body();
        });
      }
    });
  }

#if SERVICE_BENCH_GTEST
  double gtest_run(harness::Registry suite) {
    bench::reset_body_totals();
    bool passed = false;
    const double elapsed = milliseconds_of([&] {
      QuietStandardOutput quiet;
      passed = bench::run_gtest_peer(suite);
    });
    expect(passed && bench::body_totals().runs == suite.size(),
           "the GoogleTest run of " + prefix(suite) + " failed");
    return elapsed;
  }
#endif

  // The medians of the figures `measure` returns, each taken apart over the
  // repetitions, after a warm-up run whose figures are dropped.
  std::vector<double> medians_of(const std::function<std::vector<double>()>& measure) {
    if (settings_.warm_up) measure();
    std::vector<std::vector<double>> samples;
    for (int i = 0; i < settings_.repetitions; ++i) {
      const std::vector<double> figures = measure();
      samples.resize(figures.size());
      for (std::size_t f = 0; f < figures.size(); ++f) samples[f].push_back(figures[f]);
    }
    std::vector<double> medians;
    for (const auto& figure : samples) medians.push_back(median(figure));
    return medians;
  }

  double median_of(const std::function<double()>& measure) {
    return medians_of([&] { return std::vector<double>{measure()}; }).front();
  }

 private:
  static std::string prefix(harness::Registry suite) {
    return std::string(suite.front().name.substr(0, suite.front().name.find('_')));
  }

  void expect(bool condition, std::string failure) {
    if (!condition) failures_.push_back(std::move(failure));
  }

  Settings settings_;
  std::vector<std::string> failures_;
};

std::string with_count(const char* text, std::size_t count) {
  return std::string(text) + ", " + std::to_string(count) + " tests";
}

// Per test, in microseconds: what capture added to writing the lines, and
// one copy of the same bytes, from the totals of the last write run.
struct CaptureFigures {
  double added = 0;
  double copy = 0;
};

CaptureFigures capture_figures() {
  const bench::BodyTotals& totals = bench::body_totals();
  const double tests = static_cast<double>(bench::kWriteTests) * 1000;
  return {(static_cast<double>(totals.stream_nanoseconds) -
           static_cast<double>(totals.discard_nanoseconds)) / tests,
          static_cast<double>(totals.copy_nanoseconds) / tests};
}

void measure(Driver& driver, bench::Table& table, std::size_t workers) {
  const double processors = static_cast<double>(harness::available_parallelism());

  // Each repetition times the floor and ours back to back, so both see the
  // machine in the same state.
  const std::vector<double> trivial = driver.medians_of([&] {
    const double floor = driver.thread_floor(bench::kTrivialTests);
    return std::vector<double>{driver.harness_run(bench::trivial_suite()), floor};
  });
  table.add_ratio(with_count("trivial: harness vs thread floor", bench::kTrivialTests), trivial[0],
                  trivial[1], "ms", bench::Goal::at_most(1.25));

  const std::vector<double> spins = driver.medians_of([&] {
    const double per_test_threads = driver.thread_floor(bench::kSpinTests, &bench::spin_body);
    const double long_lived = driver.long_lived_floor(bench::kSpinTests, &bench::spin_body);
    return std::vector<double>{driver.harness_run(bench::spin_suite()), per_test_threads,
                               long_lived};
  });
  const double spin = spins[0];
  const double ideal = static_cast<double>(bench::kSpinTests) *
                       (static_cast<double>(bench::kSpinNanoseconds) / 1e6) /
                       static_cast<double>(workers);
  table.add_ratio(with_count("1 ms CPU: harness vs ideal N*t/workers", bench::kSpinTests), spin,
                  ideal, "ms", bench::Goal::at_most(1.2));
  // Where the ideal is out of reach, these two say whether the harness or
  // the machine stands in the way.
  table.add_ratio("1 ms CPU: harness vs same work on W threads", spin, spins[2], "ms", {});
  table.add_ratio("1 ms CPU: harness vs a bare thread per test", spin, spins[1], "ms", {});

  const std::vector<double> write = driver.medians_of([&] {
    const double elapsed = driver.harness_run(bench::write_suite());
    const CaptureFigures figures = capture_figures();
    return std::vector<double>{elapsed, figures.added, figures.copy};
  });
  table.add_ratio("64 KiB to std::cout: capture added vs 1 copy", write[1], write[2], "us/test",
                  bench::Goal::at_most(1.0));

#if SERVICE_BENCH_GTEST
  // GoogleTest runs one test at a time, so a speed-up over it is bounded by
  // the number of workers. The ratio of these rows is peer / ours (above 1,
  // the harness is faster), as their names say.
  const auto speed_up = [&](const char* figure, std::size_t count, double ours, double peer,
                            bench::Goal goal) {
    table.add({with_count(figure, count), ours, peer, "ms", peer / ours, goal});
  };
  speed_up("trivial: GoogleTest time / ours", bench::kTrivialTests, trivial[0],
           driver.median_of([&] { return driver.gtest_run(bench::trivial_suite()); }), {});
  speed_up("1 ms CPU: GoogleTest time / ours", bench::kSpinTests, spin,
           driver.median_of([&] { return driver.gtest_run(bench::spin_suite()); }),
           bench::Goal::at_least(0.8 * processors));
  speed_up("64 KiB to std::cout: GoogleTest time / ours", bench::kWriteTests, write[0],
           driver.median_of([&] { return driver.gtest_run(bench::write_suite()); }), {});
#else
  std::fprintf(stderr, "GoogleTest not found: the peer's figures are left out\n");
#endif
}

bool parse(int argc, char** argv, Settings& settings) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--smoke") {
      settings.repetitions = 1;
      settings.warm_up = false;
    } else if (argument == "--repetitions" && i + 1 < argc) {
      settings.repetitions = std::max(1, std::atoi(argv[++i]));
    } else {
      std::fprintf(stderr, "usage: %s [--smoke] [--repetitions N]\n", argv[0]);
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
#if SERVICE_BENCH_GTEST
  bench::register_gtest_peer(&argc, argv);
#endif
  Settings settings;
  if (!parse(argc, argv, settings)) return 2;
  settings.workers = harness::available_parallelism();

  Driver driver(settings);
  bench::Table table("Harness: " + std::to_string(settings.workers) +
                         " workers; medians of " + std::to_string(settings.repetitions) +
                         " runs, wall clock",
                     "floor/peer");
  measure(driver, table, settings.workers);
  table.print(stdout);
  for (const std::string& failure : driver.failures()) {
    std::fprintf(stderr, "error: %s\n", failure.c_str());
  }
  return driver.ok() ? 0 : 1;
}
