#include "rounds.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "report_table.hpp"

namespace bench {
namespace {

// A ratio has settled when its interquartile range spans at most this
// share of its median.
constexpr double kSettledSpread = 0.10;

std::string key(const std::string& benchmark, const std::string& args) {
  return benchmark + "|" + args;
}

// Registers rounds [figure.rounds, figure.rounds + count) of `figure`.
void register_rounds(RoundsFigure& figure, int count) {
  std::vector<const Side*> sides;
  for (const Side& side : figure.sides) {
    if (side.function != nullptr) sides.push_back(&side);
  }
  for (int round = figure.rounds; round < figure.rounds + count; ++round) {
    for (std::size_t i = 0; i < sides.size(); ++i) {
      const Side& side = *sides[(static_cast<std::size_t>(round) + i) % sides.size()];
      if (round >= side.most_rounds) continue;
      const std::string name = figure.name + "/" + side.name;
      figure.configure(*benchmark::RegisterBenchmark(name.c_str(), side.function));
    }
  }
  figure.rounds += count;
}

std::vector<double> times(const std::vector<Measurement>& runs) {
  std::vector<double> values;
  for (const Measurement& run : runs) values.push_back(run.nanoseconds_per_operation);
  return values;
}

// Whether ours' ratio to every side that runs in every round has settled;
// sides limited to the first rounds are not waited on.
// A figure that did not run (filtered out) has nothing to wait for.
bool settled(const RoundsFigure& figure, const CollectingReporter& reporter) {
  const std::vector<double> ours =
      times(reporter.find(figure.name, figure.sides.front().name, figure.args));
  for (std::size_t i = 1; i < figure.sides.size(); ++i) {
    const Side& side = figure.sides[i];
    if (side.function == nullptr || side.most_rounds < Side::kEveryRound) continue;
    const Summary ratio =
        summarize(paired_ratios(ours, times(reporter.find(figure.name, side.name, figure.args))));
    if (std::isnan(ratio.median)) continue;
    if (ratio.spread.high - ratio.spread.low > kSettledSpread * ratio.median) return false;
  }
  return true;
}

// The whole number that `text` is, when it is one from 1 to 1000.
bool parse_count(std::string_view text, int& count) {
  if (text.empty() || text.size() > 4) return false;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > 1000) return false;
  count = value;
  return true;
}

}  // namespace

bool take_round_flags(int& argc, char** argv, RoundSettings& settings) {
  constexpr std::string_view kRounds = "--rounds=";
  constexpr std::string_view kMost = "--most-rounds=";
  bool valid = true;
  bool most_given = false;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument.starts_with(kRounds)) {
      valid &= parse_count(argument.substr(kRounds.size()), settings.first);
    } else if (argument.starts_with(kMost)) {
      valid &= parse_count(argument.substr(kMost.size()), settings.most);
      most_given = true;
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  // Without --most-rounds, a first pass above the default is also the most.
  if (!most_given) settings.most = std::max(settings.most, settings.first);
  return valid && settings.most >= settings.first;
}

CollectingReporter::CollectingReporter() : ConsoleReporter(OO_Tabular) {}

void CollectingReporter::ReportRuns(const std::vector<Run>& runs) {
  ConsoleReporter::ReportRuns(runs);
  for (const Run& run : runs) {
    if (run.error_occurred) {
      failures_.push_back(run.benchmark_name() + ": " + run.error_message);
      continue;
    }
    // Rounds are the repetitions: Google Benchmark's own summaries, when
    // asked for, would count twice.
    if (run.run_type == Run::RT_Aggregate) continue;
    Measurement measurement;
    for (const auto& [name, counter] : run.counters) measurement.counters[name] = counter.value;
    const auto ops = measurement.counters.find("ops");
    const double operations = ops == measurement.counters.end() ? 1 : ops->second;
    measurement.nanoseconds_per_operation = run.GetAdjustedRealTime() /
                                            benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e9 /
                                            operations;
    runs_[key(run.run_name.function_name, run.run_name.args)].push_back(measurement);
  }
}

const std::vector<Measurement>& CollectingReporter::find(const std::string& figure,
                                                         const std::string& side,
                                                         const std::string& args) const {
  static const std::vector<Measurement> none;
  const auto found = runs_.find(key(figure + "/" + side, args));
  return found == runs_.end() ? none : found->second;
}

void run_in_rounds(std::vector<RoundsFigure>& figures, const RoundSettings& settings,
                   CollectingReporter& reporter) {
  for (RoundsFigure& figure : figures) register_rounds(figure, settings.first);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (;;) {
    benchmark::ClearRegisteredBenchmarks();
    bool more = false;
    for (RoundsFigure& figure : figures) {
      if (figure.rounds >= settings.most || settled(figure, reporter)) continue;
      register_rounds(figure, std::min(settings.first, settings.most - figure.rounds));
      more = true;
    }
    if (!more) return;
    benchmark::RunSpecifiedBenchmarks(&reporter);
  }
}

}  // namespace bench
