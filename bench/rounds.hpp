// Rounds: Google Benchmark runs in which the sides of a figure take turns.
//
// A figure (one workload at one size, say) is measured on several sides:
// ours first, then the floor and any peer, each a benchmark of its own. A
// round runs every side once, one right after another, so that the sides of
// a round see the machine in the same state; the next round starts one side
// further on, so that no side always runs first or always follows the same
// one. Ratios are then taken round by round.
//
// Every figure gets a first pass of rounds. A figure whose ratio of ours to
// a side has not settled, its interquartile range spanning more than a
// tenth of its median, gets as many rounds again, until it settles or
// reaches the most rounds allowed. A side may be limited to the first few
// rounds (a slow peer shown for information); figures it leaves are not
// waited on.
//
// Google Benchmark's own lines go to the console reporter; the figures of
// every run are kept, in the order they ran, for the table. Not
// thread-safe: one run at a time, from main.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace bench {

using BenchmarkFunction = void (*)(benchmark::State&);

struct Side {
  static constexpr int kEveryRound = 1'000;

  const char* name;
  BenchmarkFunction function;  // null: not in this build, left out
  int most_rounds = kEveryRound;
};

struct RoundsFigure {
  std::string name;         // the benchmarks' names are name/side
  std::string args;         // as Google Benchmark writes the arguments; empty when none
  std::vector<Side> sides;  // ours first
  std::function<void(benchmark::internal::Benchmark&)> configure;
  int rounds = 0;  // registered so far
};

struct RoundSettings {
  int first = 3;  // rounds of every figure, and the step of those that take more
  int most = 12;
};

// Takes --rounds=N and --most-rounds=M out of the arguments Google Benchmark
// left over. False when a value is not a whole number from 1 to 1000, or
// M is below N.
bool take_round_flags(int& argc, char** argv, RoundSettings& settings);

// One run of one side: its time per operation (per iteration divided by its
// "ops" counter, when it has one) and its counters.
struct Measurement {
  double nanoseconds_per_operation = 0;
  std::map<std::string, double> counters;
};

class CollectingReporter final : public benchmark::ConsoleReporter {
 public:
  CollectingReporter();

  void ReportRuns(const std::vector<Run>& runs) override;

  // The runs of `side` of the figure, one per round in the order they ran;
  // empty when it did not run.
  const std::vector<Measurement>& find(const std::string& figure, const std::string& side,
                                       const std::string& args) const;

  // "benchmark: message" for every run that reported an error.
  const std::vector<std::string>& failures() const { return failures_; }

 private:
  std::map<std::string, std::vector<Measurement>> runs_;
  std::vector<std::string> failures_;
};

// Runs the figures (those the benchmark filter selects) in rounds, as
// above, reporting to `reporter`.
void run_in_rounds(std::vector<RoundsFigure>& figures, const RoundSettings& settings,
                   CollectingReporter& reporter);

}  // namespace bench
