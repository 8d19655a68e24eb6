// What running each test in a child process of its own costs, against the
// ways of running the same tests in one run, at the same width (one worker
// per processor):
//
//   isolated     the isolation build's suite executable, run whole, its
//                children forked from copies of the run's process
//   spawned      the same with SERVICE_TEST_SPAWN=1: each child started
//                anew from the executable, as every child was before
//   in process   the same executable with --force-run-in-process
//   spawn loop   the floor of process-per-test: a bare loop that starts the
//                same executable once per test (as its child processes are
//                started, marker and all) and waits for it, W at once
//   ctest -j W   CTest over the same executable's tests, registered one by
//                one by service_discover_tests and run in process
//
// and the whole run of repository_persistence_tests, isolated (children
// forked, and spawned) and forced in process. Every figure is a whole process run, wall clock: the
// median of
// --benchmark_repetitions runs, interleaved at random so that the figures
// of one table see the machine alike. Google Benchmark's lines go to
// standard error, the table to standard output.
//
//   isolation_benchmark [--smoke] [Google Benchmark flags]
//
// --smoke takes 200 of the 2,000 tests and one run of each; otherwise 5
// runs, unless --benchmark_repetitions says how many. Exit status 1 when a
// run failed; never because of a figure.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "child_process/child_record.hpp"
#include "harness_suites.hpp"
#include "platform/processor_count.hpp"
#include "process/spawn_plan.hpp"
#include "report_table.hpp"

namespace {

struct Settings {
  std::size_t tests = bench::kTrivialTests;  // a multiple of 100
  std::size_t workers = 1;
  std::string repetitions = "5";
};
Settings settings;

// Starts `arguments` with its standard streams and the record descriptor
// on /dev/null; the process, or nothing when it could not be started.
// Started with what a test's child needs besides its arguments, when
// `token` is given: the parent's variable and a pipe for its record.
// Started with SERVICE_TEST_SPAWN=1 when `spawn_children`.
std::optional<service::Process> start(std::vector<std::string> arguments,
                                      const std::string* token = nullptr,
                                      bool spawn_children = false) {
  std::string program = arguments.front();
  service::SpawnPlan plan(std::move(program), std::move(arguments));
  plan.null_device({STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO});
  if (spawn_children) plan.environment_variable("SERVICE_TEST_SPAWN", "1");
  if (token != nullptr) {
    plan.output_pipe({harness::internal::kRecordFd})
        .environment_variable(harness::internal::kParentVariable,
                              harness::internal::parent_variable_value(::getpid(), *token));
  } else {
    plan.null_device({harness::internal::kRecordFd});
  }
  auto spawned = plan.spawn();
  auto* process = std::get_if<service::Process>(&spawned);
  if (process == nullptr) return std::nullopt;
  return std::move(*process);
}

// Runs `arguments` to its end; whether it exited with status 0.
bool ran_cleanly(const std::vector<std::string>& arguments, bool spawn_children = false) {
  std::optional<service::Process> process = start(arguments, nullptr, spawn_children);
  return process && process->wait().succeeded();
}

void run_whole(benchmark::State& state, const std::vector<std::string>& arguments,
               bool spawn_children = false) {
  for (auto _ : state) {
    if (!ran_cleanly(arguments, spawn_children)) {
      state.SkipWithError(("failed: " + arguments[0]).c_str());
    }
  }
}

// Reaps whichever of `running` ends first, as a loop of waitpid(-1) would,
// and takes it out; whether it exited with status 0.
bool reap_first_to_end(std::vector<service::Process>& running) {
  siginfo_t info{};
  while (::waitid(P_ALL, 0, &info, WEXITED | WNOWAIT) != 0) {
    if (errno != EINTR) return false;
  }
  const auto ended = std::find_if(running.begin(), running.end(),
                                  [&](const service::Process& p) { return p.id() == info.si_pid; });
  if (ended == running.end()) return false;
  const bool clean = ended->wait().succeeded();
  running.erase(ended);
  return clean;
}

// The filters that select the first `settings.tests` tests: "trivial_00", ...
std::vector<std::string> name_prefixes() {
  std::vector<std::string> prefixes;
  for (std::size_t hundred = 0; hundred < settings.tests / 100; ++hundred) {
    prefixes.push_back("trivial_" + std::string(1, static_cast<char>('0' + hundred / 10)) +
                       static_cast<char>('0' + hundred % 10));
  }
  return prefixes;
}

std::vector<std::string> suite_run(bool in_process) {
  std::vector<std::string> arguments{ISOLATION_SUITE, "--test-threads",
                                     std::to_string(settings.workers)};
  if (in_process)
    arguments.insert(arguments.end(), {"-Z", "unstable-options", "--force-run-in-process"});
  if (settings.tests < bench::kTrivialTests) {
    for (const std::string& prefix : name_prefixes()) arguments.push_back(prefix);
  }
  return arguments;
}

void isolated(benchmark::State& state) { run_whole(state, suite_run(false)); }
void spawned(benchmark::State& state) { run_whole(state, suite_run(false), true); }
void in_process(benchmark::State& state) { run_whole(state, suite_run(true)); }

void spawn_loop(benchmark::State& state) {
  const harness::Registry suite = bench::trivial_suite();
  const int parent = static_cast<int>(::getpid());
  const std::string token = harness::internal::draw_token();
  std::vector<service::Process> running;
  running.reserve(settings.workers);
  for (auto _ : state) {
    bool clean = true;
    for (std::size_t i = 0; i < settings.tests; ++i) {
      if (running.size() == settings.workers) clean &= reap_first_to_end(running);
      std::optional<service::Process> process =
          start(harness::internal::child_arguments(ISOLATION_SUITE, parent, suite[i].name), &token);
      clean &= process.has_value();
      if (process) running.push_back(std::move(*process));
    }
    while (!running.empty()) clean &= reap_first_to_end(running);
    if (!clean) state.SkipWithError("a test's process failed");
  }
}

std::vector<std::string> ctest_run() {
  std::vector<std::string> arguments{CTEST_COMMAND, "--test-dir", ISOLATION_CTEST_DIR, "-j",
                                     std::to_string(settings.workers)};
  if (settings.tests < bench::kTrivialTests) {
    std::string regex = "^(";
    for (const std::string& prefix : name_prefixes()) regex += prefix + "|";
    regex.back() = ')';
    arguments.insert(arguments.end(), {"-R", regex});
  }
  return arguments;
}

void ctest(benchmark::State& state) { run_whole(state, ctest_run()); }

const std::vector<std::string> kEightIsolated{EIGHT_TEST_SUITE};
const std::vector<std::string> kEightInProcess{EIGHT_TEST_SUITE, "-Z", "unstable-options",
                                               "--force-run-in-process"};
void eight_isolated(benchmark::State& state) { run_whole(state, kEightIsolated); }
void eight_spawned(benchmark::State& state) { run_whole(state, kEightIsolated, true); }
void eight_in_process(benchmark::State& state) { run_whole(state, kEightInProcess); }

// Keeps the median of each benchmark's runs (the run itself, without
// repetitions), in milliseconds, and the errors.
class MedianReporter final : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) {
        failures_.push_back(run.benchmark_name() + ": " + run.error_message);
      } else if (run.run_type == Run::RT_Aggregate ? run.aggregate_name == "median"
                                                   : run.repetitions <= 1) {
        milliseconds_[run.run_name.function_name] =
            run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e3;
      }
    }
  }

  [[nodiscard]] double milliseconds(const std::string& name) const {
    const auto found = milliseconds_.find(name);
    return found == milliseconds_.end() ? NAN : found->second;
  }
  [[nodiscard]] const std::vector<std::string>& failures() const { return failures_; }

 private:
  std::map<std::string, double> milliseconds_;
  std::vector<std::string> failures_;
};

void register_benchmarks() {
  const std::pair<const char*, void (*)(benchmark::State&)> benchmarks[] = {
      {"isolated", isolated},
      {"spawned", spawned},
      {"in_process", in_process},
      {"spawn_loop", spawn_loop},
      {"ctest", ctest},
      {"eight_isolated", eight_isolated},
      {"eight_spawned", eight_spawned},
      {"eight_in_process", eight_in_process}};
  for (const auto& [name, function] : benchmarks) {
    benchmark::RegisterBenchmark(name, function)
        ->Iterations(1)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
  }
}

bench::Table figures_table(const MedianReporter& reporter) {
  const std::string width = std::to_string(settings.workers);
  const std::string tests = std::to_string(settings.tests) + " trivial tests";
  bench::Table table("Isolation: " + width + " workers; medians of " + settings.repetitions +
                         " whole process runs, wall clock",
                     "floor/peer");
  const double isolated_ms = reporter.milliseconds("isolated");
  table.add_ratio(tests + ": isolated vs each child spawned", isolated_ms,
                  reporter.milliseconds("spawned"), "ms", bench::Goal::at_most(0.5));
  table.add_ratio(tests + ": isolated vs ctest -j " + width, isolated_ms,
                  reporter.milliseconds("ctest"), "ms", bench::Goal::at_most(0.3));
  table.add_ratio(tests + ": isolated vs a bare spawn loop", isolated_ms,
                  reporter.milliseconds("spawn_loop"), "ms", bench::Goal::at_most(1.2));
  table.add_ratio(tests + ": isolated vs in process", isolated_ms,
                  reporter.milliseconds("in_process"), "ms", {});
  table.add_ratio("repository_persistence_tests: isolated vs in process",
                  reporter.milliseconds("eight_isolated"),
                  reporter.milliseconds("eight_in_process"), "ms", bench::Goal::at_most(1.5));
  table.add_ratio("repository_persistence_tests: each child spawned vs in process",
                  reporter.milliseconds("eight_spawned"), reporter.milliseconds("eight_in_process"),
                  "ms", {});
  return table;
}

// Runs the discovery CTest does when it first loads the directory, so that
// no timed run pays for it.
bool discover_ctest_tests() {
  return ran_cleanly({CTEST_COMMAND, "--test-dir", ISOLATION_CTEST_DIR, "-N"});
}

}  // namespace

int main(int argc, char** argv) {
  // Repetitions of different benchmarks interleaved, so that a spell of
  // load on the machine does not fall on one figure only.
  std::vector<char*> arguments{argv[0],
                               const_cast<char*>("--benchmark_enable_random_interleaving=true")};
  std::string repetitions = "--benchmark_repetitions=5";
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--smoke") {
      settings.tests = 200;
      repetitions = "--benchmark_repetitions=1";
    } else if (argument.starts_with("--benchmark_repetitions=")) {
      repetitions = argument;
    } else {
      arguments.push_back(argv[i]);
    }
  }
  arguments.push_back(repetitions.data());
  settings.repetitions = repetitions.substr(repetitions.find('=') + 1);
  settings.workers = harness::internal::available_parallelism();
  int count = static_cast<int>(arguments.size());
  benchmark::Initialize(&count, arguments.data());
  if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) return 2;
  if (!discover_ctest_tests()) {
    std::fprintf(stderr, "error: ctest could not list the suite's tests\n");
    return 1;
  }
  register_benchmarks();
  MedianReporter reporter;
  reporter.SetOutputStream(&std::cerr);
  reporter.SetErrorStream(&std::cerr);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  figures_table(reporter).print(stdout);
  for (const std::string& failure : reporter.failures()) {
    std::fprintf(stderr, "error: %s\n", failure.c_str());
  }
  return reporter.failures().empty() ? 0 : 1;
}
