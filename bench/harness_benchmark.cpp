// The harness's overhead against its floors and peers.
//
// Five generated suites (harness_suites.hpp) run in this process through
// harness::internal::run_harness with one worker per processor, their report
// going to /dev/null, each set against a floor or a peer in the same run:
//
//   trivial  the thread floor: creating and joining as many threads, as many
//            at once, from one thread; and W threads starting a named
//            thread per test side by side on stacks they keep, each on a
//            processor of its own
//   spin     the ideal N x t / workers, the same work on W long-lived
//            threads, a bare thread per test, named threads started side by
//            side, and the same bodies under GoogleTest (which runs one test
//            at a time)
//   write    per test, what capture adds to writing 64 KiB (writing to
//            std::cout minus writing the same lines to a shared discarding
//            stream), against one copy of the 64 KiB; the same through
//            printf (against printing to a stdio stream that discards, of
//            the test's own) and write(1, ...) (against a call that does
//            nothing)
//
// Besides, whole processes: the eight-test executable against the same
// eight tests built on GoogleTest (time and peak resident memory) and
// against a program that starts and joins eight named threads (and that
// program against GoogleTest); a run that selects no test against GoogleTest
// listing its tests; the trivial suite as an executable of its own
// (trivial_tests) against a program that runs its bodies on named threads
// started side by side (trivial_threads); and the time to rebuild the suite
// after touching its source against the same file with its checks as plain
// code.
//
// Every figure pairs ours with its floor or peer in each repetition, and the
// two swap places from one repetition to the next, so that both see the
// machine alike; the table gives the median of the per-repetition ratios and
// their interquartile range. --repetitions sets how many (7; 1 with --smoke, which also
// shortens the whole-process samples). Wall-clock time, so other load on the
// machine shows in the ranges.
//
// Exit status 1 when a run failed or did not run every test; never because
// of a figure.
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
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

#include "command_line/environment.hpp"
#include "entry/entry.hpp"
#include "harness_suites.hpp"
#include "platform/processor_count.hpp"
#include "process_runs.hpp"
#include "report_table.hpp"
#include "service/harness/test_main.hpp"
#include "side_by_side.hpp"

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

struct Settings {
  int repetitions = 7;
  bool smoke = false;
  std::size_t workers = 1;
};

// The figures of one pairing over the repetitions.
struct Pairing {
  std::vector<double> ours;
  std::vector<double> reference;
};

// Adds the row of `pairing`: medians of ours and the reference, and the
// median ratio (ours / reference, or its inverse for how many times faster
// ours is) with its spread over the repetitions.
void add_row(bench::Table& table, std::string figure, const Pairing& pairing, std::string unit,
             bench::Goal goal, bool times_faster = false) {
  bench::Row row =
      bench::paired_row(std::move(figure), pairing.ours, pairing.reference, std::move(unit), goal);
  if (times_faster) {
    const std::vector<double> ratios = bench::paired_ratios(pairing.reference, pairing.ours);
    const bench::Summary inverse = bench::summarize(ratios);
    row.ratio = inverse.median;
    row.spread = inverse.spread;
  }
  table.add(std::move(row));
}

class Driver {
 public:
  explicit Driver(Settings settings) : settings_(settings) {}

  [[nodiscard]] bool ok() const { return failures_.empty(); }
  [[nodiscard]] const std::vector<std::string>& failures() const { return failures_; }
  [[nodiscard]] const Settings& settings() const { return settings_; }

  // Runs `measures` once each per repetition, in an order that rotates from
  // one repetition to the next, after a warm-up round whose figures are
  // dropped. Each measure returns its figures; the result holds each
  // figure's samples.
  std::vector<std::vector<double>> rotate(
      const std::vector<std::function<std::vector<double>()>>& measures) {
    if (!settings_.smoke) {
      for (const auto& measure : measures) measure();
    }
    std::vector<std::vector<std::vector<double>>> samples(measures.size());
    for (int repetition = 0; repetition < settings_.repetitions; ++repetition) {
      for (std::size_t k = 0; k < measures.size(); ++k) {
        const std::size_t which = (k + static_cast<std::size_t>(repetition)) % measures.size();
        samples[which].push_back(measures[which]());
      }
    }
    std::vector<std::vector<double>> figures;
    for (const auto& measure_samples : samples) {
      for (std::size_t f = 0; f < measure_samples.front().size(); ++f) {
        figures.emplace_back();
        for (const auto& sample : measure_samples) figures.back().push_back(sample[f]);
      }
    }
    return figures;
  }

  // The harness's run of `suite` with every worker (or `workers`), in
  // milliseconds.
  double harness_run(harness::Registry suite, std::size_t workers = 0) {
    bench::reset_body_totals();
    const std::string threads = std::to_string(workers != 0 ? workers : settings_.workers);
    const std::string_view arguments[] = {"harness_benchmark", "--test-threads", threads};
    harness::internal::Environment environment;
    environment.available_parallelism = settings_.workers;
    int status = 0;
    const double elapsed = milliseconds_of([&] {
      QuietStandardOutput quiet;
      status = harness::internal::run_harness(arguments, suite, environment);
    });
    expect(status == harness::kExitSuccess, "the harness run of " + prefix(suite) + " failed");
    expect(bench::body_totals().runs == suite.size(),
           "the harness run of " + prefix(suite) + " did not run every test");
    return elapsed;
  }

  // Creating and joining `count` threads that each run `body` (nothing by
  // default), at most `workers` at once, from one thread, in milliseconds.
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

  // The suite's tests on named threads started side by side, as the
  // harness's launchers start them (side_by_side.hpp), in milliseconds.
  double side_by_side_floor(harness::Registry suite, void (*body)()) {
    const bench::SideBySideFloor floor(settings_.workers);
    expect(floor.ok(), "cannot map a stack for the side-by-side floor");
    if (!floor.ok()) return 1;
    bool started = false;
    const double elapsed = milliseconds_of([&] { started = floor.run(suite, body); });
    expect(started, "the side-by-side floor could not start a thread");
    return elapsed;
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

  // `runs` whole runs of each of `commands`, taking turns in an order that
  // rotates from one run to the next, with the medians of their times and
  // then of their peak resident memory: {time 0, time 1, ..., memory 0, ...}.
  std::vector<double> processes(const std::vector<std::vector<std::string>>& commands, int runs) {
    const std::size_t count = commands.size();
    std::vector<std::vector<double>> times(count);
    std::vector<std::vector<double>> memory(count);
    for (int run = 0; run < runs; ++run) {
      for (std::size_t k = 0; k < count; ++k) {
        const std::size_t which = (k + static_cast<std::size_t>(run)) % count;
        const auto result = bench::run_process(SERVICE_BENCH_PROBE, commands[which]);
        expect(result && result->exit_status == 0,
               "a whole run of " + commands[which].front() + " failed");
        if (!result) return std::vector<double>(2 * count, 1);
        times[which].push_back(result->milliseconds);
        memory[which].push_back(static_cast<double>(result->peak_resident_kib));
      }
    }
    std::vector<double> medians;
    for (const auto* figures : {&times, &memory}) {
      for (const auto& samples : *figures) medians.push_back(bench::summarize(samples).median);
    }
    return medians;
  }

  // Touching the copy of the suite's source and rebuilding `target`, in
  // milliseconds.
  double rebuild(const std::string& target) {
    expect(bench::touch(SERVICE_BENCH_SUITE_COPY), "cannot touch the suite's copy");
    const auto result = bench::run_process(
        SERVICE_BENCH_PROBE, {SERVICE_BENCH_BUILD_TOOL, "-C", SERVICE_BENCH_BUILD_DIR, target});
    expect(result && result->exit_status == 0, "rebuilding " + target + " failed");
    return result ? result->milliseconds : 1;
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
std::vector<double> capture_figures() {
  const bench::BodyTotals& totals = bench::body_totals();
  const double tests = static_cast<double>(bench::kWriteTests) * 1000;
  return {(static_cast<double>(totals.stream_nanoseconds) -
           static_cast<double>(totals.discard_nanoseconds)) /
              tests,
          static_cast<double>(totals.copy_nanoseconds) / tests};
}

void measure_suites(Driver& driver, bench::Table& table) {
  const double workers = static_cast<double>(driver.settings().workers);
  using Measures = std::vector<std::function<std::vector<double>()>>;
  const auto one = [](double value) { return std::vector<double>{value}; };

  const auto trivial = driver.rotate(Measures {
    [&] { return one(driver.harness_run(bench::trivial_suite())); },
        [&] { return one(driver.thread_floor(bench::kTrivialTests)); },
        [&] {
          return one(driver.side_by_side_floor(bench::trivial_suite(), &bench::trivial_body));
        },
#if SERVICE_BENCH_GTEST
        [&] { return one(driver.gtest_run(bench::trivial_suite())); },
#endif
  });
  add_row(table, with_count("trivial: harness vs thread floor", bench::kTrivialTests),
          {trivial[0], trivial[1]}, "ms", bench::Goal::at_most(1.0));
  // The least a thread per test can cost here, started as the harness's
  // launchers start them: where the harness is near it, the machine's thread
  // starts, not the harness, stand in the way.
  add_row(table, "trivial: harness vs named threads started side by side", {trivial[0], trivial[2]},
          "ms", bench::Goal::at_most(1.1));

  const double ideal = static_cast<double>(bench::kSpinTests) *
                       (static_cast<double>(bench::kSpinNanoseconds) / 1e6) / workers;
  const auto spin = driver.rotate(Measures {
    [&] { return one(driver.harness_run(bench::spin_suite())); },
        [&] { return one(driver.long_lived_floor(bench::kSpinTests, &bench::spin_body)); },
        [&] { return one(driver.thread_floor(bench::kSpinTests, &bench::spin_body)); },
        [&] { return one(driver.side_by_side_floor(bench::spin_suite(), &bench::spin_body)); },
#if SERVICE_BENCH_GTEST
        [&] { return one(driver.gtest_run(bench::spin_suite())); },
#endif
  });
  add_row(table, with_count("1 ms CPU: harness vs ideal N*t/workers", bench::kSpinTests),
          {spin[0], std::vector<double>(spin[0].size(), ideal)}, "ms", bench::Goal::at_most(1.15));
  // Where the ideal is out of reach, these two say whether the harness or
  // the machine stands in the way.
  add_row(table, "1 ms CPU: harness vs same work on W threads", {spin[0], spin[1]}, "ms", {});
  add_row(table, "1 ms CPU: harness vs a bare thread per test", {spin[0], spin[2]}, "ms", {});
  add_row(table, "1 ms CPU: harness vs named threads started side by side", {spin[0], spin[3]},
          "ms", {});

  const auto write = driver.rotate(Measures {
    [&] {
      const double elapsed = driver.harness_run(bench::write_suite());
      std::vector<double> figures = capture_figures();
      figures.insert(figures.begin(), elapsed);
      return figures;
    }
#if SERVICE_BENCH_GTEST
    ,
        [&] { return one(driver.gtest_run(bench::write_suite())); }
#endif
  });
  add_row(table, "64 KiB to std::cout: capture added vs 1 copy", {write[1], write[2]}, "us/test",
          bench::Goal::at_most(1.5));
  // The same 64 KiB through C stdio and through the descriptor, which
  // capture routes as well.
  const auto printed = driver.rotate(Measures{[&] {
    driver.harness_run(bench::printf_suite());
    return capture_figures();
  }});
  add_row(table, "64 KiB through printf: capture added vs 1 copy", {printed[0], printed[1]},
          "us/test", bench::Goal::at_most(1.5));
  const auto written = driver.rotate(Measures{[&] {
    driver.harness_run(bench::descriptor_suite());
    return capture_figures();
  }});
  add_row(table, "64 KiB through write(1, ...): capture added vs 1 copy", {written[0], written[1]},
          "us/test", bench::Goal::at_most(1.5));
  // With one worker, the tests do not share std::cout's own state while
  // they write, which leaves what capture itself costs.
  const auto alone = driver.rotate(Measures{[&] {
    driver.harness_run(bench::write_suite(), 1);
    return capture_figures();
  }});
  add_row(table, "64 KiB to std::cout, one worker: capture added vs 1 copy", {alone[0], alone[1]},
          "us/test", {});

#if SERVICE_BENCH_GTEST
  // GoogleTest runs one test at a time, so how much faster the harness is
  // is bounded by the number of workers. These rows read peer / ours.
  add_row(table, with_count("trivial: times faster than GoogleTest", bench::kTrivialTests),
          {trivial[0], trivial[3]}, "ms", {}, true);
  // How far a thread per test can get at all against GoogleTest's run of
  // the same bodies one after another.
  add_row(table, "trivial: named threads side by side, times faster than GoogleTest",
          {trivial[2], trivial[3]}, "ms", {}, true);
  add_row(table, with_count("1 ms CPU: times faster than GoogleTest", bench::kSpinTests),
          {spin[0], spin[4]}, "ms", bench::Goal::at_least(0.85 * workers), true);
  add_row(table,
          with_count("64 KiB to std::cout: times faster than GoogleTest", bench::kWriteTests),
          {write[0], write[3]}, "ms", {}, true);
#else
  std::fprintf(stderr, "GoogleTest not found: the peer's figures are left out\n");
#endif
}

void measure_processes(Driver& driver, bench::Table& table) {
  const int runs = driver.settings().smoke ? 5 : 100;
  // Whole runs of the eight tests beside a program that only starts and
  // joins eight named threads; start-up alone (a run that selects no test)
  // beside GoogleTest listing its tests; the 2,000 trivial tests beside a
  // program that runs their bodies on named threads started side by side.
  // The test executables carry the C++ runtime in; the floor and the peer
  // run both as they are usually linked and linked the same way.
  enum Command : std::size_t {
    suite,
    naive_floor,
    nothing_selected,
    naive_floor_carrying,
    trivial_whole,
    trivial_threads_whole,
    gtest,
    gtest_listing,
    gtest_carrying,
    gtest_carrying_listing,
  };
  std::vector<std::vector<std::string>> commands{{SERVICE_BENCH_SUITE},
                                                 {SERVICE_BENCH_EIGHT_THREADS},
                                                 {SERVICE_BENCH_SUITE, "--exact", "nothing"},
                                                 {SERVICE_BENCH_EIGHT_THREADS_CARRYING_RUNTIME},
                                                 {SERVICE_BENCH_TRIVIAL_SUITE},
                                                 {SERVICE_BENCH_TRIVIAL_THREADS}};
#if SERVICE_BENCH_GTEST
  commands.push_back({SERVICE_BENCH_GTEST_SUITE});
  commands.push_back({SERVICE_BENCH_GTEST_SUITE, "--gtest_list_tests"});
  commands.push_back({SERVICE_BENCH_GTEST_SUITE_CARRYING_RUNTIME});
  commands.push_back({SERVICE_BENCH_GTEST_SUITE_CARRYING_RUNTIME, "--gtest_list_tests"});
#endif
  const std::size_t count = commands.size();
  const auto whole = driver.rotate({[&] { return driver.processes(commands, runs); }});
  const auto time = [&](std::size_t which) { return whole[which]; };
  const auto memory = [&](std::size_t which) { return whole[count + which]; };
#if SERVICE_BENCH_GTEST
  add_row(table, "eight tests, whole process: harness vs GoogleTest", {time(suite), time(gtest)},
          "ms", bench::Goal::at_most(1.25));
#endif
  add_row(table, "eight tests, whole process: harness vs eight named threads",
          {time(suite), time(naive_floor)}, "ms", bench::Goal::at_most(1.0));
#if SERVICE_BENCH_GTEST
  add_row(table, "eight tests, whole process: vs GoogleTest, both carrying the C++ runtime",
          {time(suite), time(gtest_carrying)}, "ms", {});
#endif
  add_row(table,
          "eight tests, whole process: vs eight named threads, both carrying the C++ runtime",
          {time(suite), time(naive_floor_carrying)}, "ms", bench::Goal::at_most(1.0));
  add_row(table, "2,000 trivial tests, whole process: vs named threads started side by side",
          {time(trivial_whole), time(trivial_threads_whole)}, "ms", bench::Goal::at_most(1.1));
#if SERVICE_BENCH_GTEST
  // What starting eight threads at all costs against GoogleTest, which
  // starts none: the harness's own ratio cannot sit much below it.
  add_row(table, "eight named threads, whole process: vs GoogleTest",
          {time(naive_floor), time(gtest)}, "ms", {});
  add_row(table, "start-up, no test selected: vs GoogleTest listing its tests",
          {time(nothing_selected), time(gtest_listing)}, "ms", bench::Goal::at_most(1.1));
  add_row(table, "start-up: vs GoogleTest listing its tests, both carrying the C++ runtime",
          {time(nothing_selected), time(gtest_carrying_listing)}, "ms", {});
  add_row(table, "eight tests, peak resident memory: vs GoogleTest", {memory(suite), memory(gtest)},
          "KiB", bench::Goal::at_most(1.1));
#else
  (void)memory;
#endif
  const auto compile = driver.rotate({
      [&] { return std::vector<double>{driver.rebuild("compile_probe_harness")}; },
      [&] { return std::vector<double>{driver.rebuild("compile_probe_plain")}; },
  });
  add_row(table, "touch and rebuild the suite: vs checks as plain code", {compile[0], compile[1]},
          "ms", bench::Goal::at_most(1.3));
}

bool parse(int argc, char** argv, Settings& settings) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--smoke") {
      settings.repetitions = 1;
      settings.smoke = true;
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
  settings.workers = harness::internal::available_parallelism();

  Driver driver(settings);
  bench::Table table("Harness: " + std::to_string(settings.workers) + " workers; medians of " +
                         std::to_string(settings.repetitions) +
                         " interleaved repetitions, wall clock",
                     "floor/peer");
  measure_suites(driver, table);
  measure_processes(driver, table);
  table.print(stdout);
  for (const std::string& failure : driver.failures()) {
    std::fprintf(stderr, "error: %s\n", failure.c_str());
  }
  return driver.ok() ? 0 : 1;
}
