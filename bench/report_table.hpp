// The figures table both benchmark programs end with: one row per measured
// figure, ours beside the floor or peer measured in the same run, their
// ratio with its spread over repetitions, and the goal that ratio is held to.
// A table may carry a second reference (a peer shown for information), in
// two more columns: its figure and ours / it.
//
// Figures taken over repetitions are summarised by their median and their
// interquartile range. Where ours and a reference ran in pairs (repetition i
// of one right beside repetition i of the other), the ratio is the median of
// the pairs' ratios: each pair saw the machine in the same state, so load
// that comes and goes cancels out of the ratio rather than into it.
//
// The table states whether each goal was met but never turns that into an
// exit status: figures depend on the machine and its load, so judging them is
// left to whoever reads the table.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace bench {

// A bound on a ratio: `at_most` for "ours / floor" figures (lower is
// better), `at_least` for speed-ups (higher is better).
struct Goal {
  enum class Kind { none, at_most, at_least };
  Kind kind = Kind::none;
  double bound = 0;

  static Goal at_most(double bound) { return {Kind::at_most, bound}; }
  static Goal at_least(double bound) { return {Kind::at_least, bound}; }

  bool met(double ratio) const {
    switch (kind) {
      case Kind::at_most: return ratio <= bound;
      case Kind::at_least: return ratio >= bound;
      case Kind::none: break;
    }
    return true;
  }
};

// The first and third quartiles of repeated measurements; NAN when unknown.
struct Spread {
  double low = NAN;
  double high = NAN;
};

struct Summary {
  double median = NAN;
  Spread spread;
};

// The median and interquartile range of `values`, interpolating linearly
// between neighbouring values; all NAN when `values` is empty.
inline Summary summarize(std::vector<double> values) {
  if (values.empty()) return {};
  std::sort(values.begin(), values.end());
  const auto quantile = [&](double q) {
    const double position = q * static_cast<double>(values.size() - 1);
    const auto below = static_cast<std::size_t>(position);
    const std::size_t above = std::min(below + 1, values.size() - 1);
    return values[below] +
           (position - static_cast<double>(below)) * (values[above] - values[below]);
  };
  return {quantile(0.5), {quantile(0.25), quantile(0.75)}};
}

// numerators[i] / denominators[i] for each repetition both have.
inline std::vector<double> paired_ratios(const std::vector<double>& numerators,
                                         const std::vector<double>& denominators) {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < std::min(numerators.size(), denominators.size()); ++i) {
    ratios.push_back(numerators[i] / denominators[i]);
  }
  return ratios;
}

struct Row {
  std::string figure;      // what was measured, with its size
  double ours = NAN;       // in `unit`
  double reference = NAN;  // the floor or peer, in `unit`
  std::string unit;
  double ratio = NAN;  // as the goal reads it, usually ours / reference
  Goal goal;
  Spread spread{};              // of `ratio` over repetitions; NAN when unknown
  std::size_t repetitions = 0;  // behind `ratio`; 0 when unknown
  double peer = NAN;            // the table's second reference, in `unit`
  double vs_peer = NAN;         // ours / peer
};

// A row from paired repetitions of ours and the reference: their medians,
// and the median and interquartile range of ours[i] / reference[i].
inline Row paired_row(std::string figure, const std::vector<double>& ours,
                      const std::vector<double>& reference, std::string unit, Goal goal) {
  const std::vector<double> ratios = paired_ratios(ours, reference);
  const Summary ratio = summarize(ratios);
  Row row{std::move(figure), summarize(ours).median, summarize(reference).median,
          std::move(unit),   ratio.median,           goal};
  row.spread = ratio.spread;
  row.repetitions = ratios.size();
  return row;
}

// Fills the peer columns of `row` from repetitions of the peer paired with
// those of ours.
inline void set_peer(Row& row, const std::vector<double>& ours, const std::vector<double>& peer) {
  row.peer = summarize(peer).median;
  row.vs_peer = summarize(paired_ratios(ours, peer)).median;
}

// Columns: figure, ours, the reference, unit, ratio, then the spread and the
// repetitions when some row has them, goal, met, then the peer's figure and
// ours / peer when the table has a peer. Texts align left, numbers right.
class Table {
 public:
  // `peer_name` empty: no peer columns.
  Table(std::string title, std::string reference_name, std::string peer_name = {})
      : title_(std::move(title)), reference_name_(std::move(reference_name)),
        peer_name_(std::move(peer_name)) {}

  void add(Row row) { rows_.push_back(std::move(row)); }

  // A row whose ratio is ours / reference, from one measurement of each.
  void add_ratio(std::string figure, double ours, double reference, std::string unit, Goal goal) {
    add({std::move(figure), ours, reference, std::move(unit), ours / reference, goal});
  }

  bool empty() const { return rows_.empty(); }

  void print(std::FILE* out) const {
    const std::vector<Column> columns = shown_columns();
    std::vector<std::vector<std::string>> lines(rows_.size() + 1);
    for (const Column& column : columns) {
      lines[0].push_back(column.name);
      for (std::size_t r = 0; r < rows_.size(); ++r) lines[r + 1].push_back(column.cell(rows_[r]));
    }
    std::vector<std::size_t> widths(columns.size(), 0);
    for (const auto& line : lines) {
      for (std::size_t c = 0; c < line.size(); ++c) widths[c] = std::max(widths[c], line[c].size());
    }
    std::fprintf(out, "\n%s\n\n", title_.c_str());
    for (std::size_t l = 0; l < lines.size(); ++l) {
      std::string text = "|";
      for (std::size_t c = 0; c < columns.size(); ++c) {
        const std::string padding(widths[c] - lines[l][c].size(), ' ');
        // Appended, not built with operator+, whose copies GCC 12 at -O3
        // takes for overlapping ones (-Wrestrict).
        text += ' ';
        text += columns[c].left ? lines[l][c] : padding;
        text += columns[c].left ? padding : lines[l][c];
        text += " |";
      }
      std::fprintf(out, "%s\n", text.c_str());
      if (l == 0) {
        std::string rule = "|";
        for (const std::size_t width : widths) rule += std::string(width + 2, '-') + "|";
        std::fprintf(out, "%s\n", rule.c_str());
      }
    }
    std::fflush(out);
  }

 private:
  struct Column {
    std::string name;
    bool left;  // texts align left, numbers right
    std::string (*cell)(const Row&);
  };

  std::vector<Column> shown_columns() const {
    std::vector<Column> columns{
        {"figure", true, [](const Row& row) { return row.figure; }},
        {"ours", false, [](const Row& row) { return number(row.ours); }},
        {reference_name_, false, [](const Row& row) { return number(row.reference); }},
        {"unit", true, [](const Row& row) { return row.unit; }},
        {"ratio", false, [](const Row& row) { return fixed(row.ratio); }},
    };
    const bool repeated =
        std::any_of(rows_.begin(), rows_.end(), [](const Row& row) { return row.repetitions > 0; });
    if (repeated) {
      columns.push_back({"spread", false, [](const Row& row) { return spread_text(row.spread); }});
      columns.push_back({"n", false, [](const Row& row) {
                           return row.repetitions == 0 ? std::string("-")
                                                       : std::to_string(row.repetitions);
                         }});
    }
    columns.push_back({"goal", true, [](const Row& row) { return goal_text(row.goal); }});
    columns.push_back({"met", true, [](const Row& row) { return met_text(row); }});
    if (!peer_name_.empty()) {
      columns.push_back({peer_name_, false, [](const Row& row) { return number(row.peer); }});
      columns.push_back(
          {"ours/" + peer_name_, false, [](const Row& row) { return number(row.vs_peer); }});
    }
    return columns;
  }

  // Three significant figures at least, no exponent: these are read by people.
  static std::string number(double value) {
    if (std::isnan(value)) return "-";
    char text[32];
    const double magnitude = std::fabs(value);
    int decimals = magnitude >= 100 ? 0 : magnitude >= 10 ? 1 : magnitude >= 1 ? 2 : 3;
    if (magnitude > 0 && magnitude < 0.1) {
      decimals = 2 - static_cast<int>(std::floor(std::log10(magnitude)));
    }
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
  }

  // Ratios, to two decimals, as the goals are written.
  static std::string fixed(double value) {
    if (std::isnan(value)) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
  }

  static std::string spread_text(const Spread& spread) {
    if (std::isnan(spread.low) || std::isnan(spread.high)) return "-";
    return fixed(spread.low) + "-" + fixed(spread.high);
  }

  static std::string goal_text(const Goal& goal) {
    if (goal.kind == Goal::Kind::none) return "";
    char text[32];
    std::snprintf(text, sizeof text, "%s %.2f",
                  goal.kind == Goal::Kind::at_most ? "<=" : ">=", goal.bound);
    return text;
  }

  static std::string met_text(const Row& row) {
    if (row.goal.kind == Goal::Kind::none) return "";
    return row.goal.met(row.ratio) ? "yes" : "NO";
  }

  std::string title_;
  std::string reference_name_;
  std::string peer_name_;
  std::vector<Row> rows_;
};

}  // namespace bench
