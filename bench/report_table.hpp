// The figures table both benchmark programs end with: one row per measured
// figure, ours beside the floor or peer measured in the same run, their
// ratio, and the goal that ratio is held to.
//
// The table states whether each goal was met but never turns that into an
// exit status: figures depend on the machine and its load, so judging them is
// left to whoever reads the table.
#pragma once

#include <cmath>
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

struct Row {
  std::string figure;      // what was measured, with its size
  double ours = NAN;       // in `unit`
  double reference = NAN;  // the floor or peer, in `unit`
  std::string unit;
  double ratio = NAN;  // as the goal reads it, usually ours / reference
  Goal goal;
};

class Table {
 public:
  Table(std::string title, std::string reference_name)
      : title_(std::move(title)), reference_name_(std::move(reference_name)) {}

  void add(Row row) { rows_.push_back(std::move(row)); }

  // A row whose ratio is ours / reference.
  void add_ratio(std::string figure, double ours, double reference, std::string unit, Goal goal) {
    add({std::move(figure), ours, reference, std::move(unit), ours / reference, goal});
  }

  bool empty() const { return rows_.empty(); }

  void print(std::FILE* out) const {
    std::fprintf(out, "\n%s\n\n", title_.c_str());
    std::fprintf(out, "| %-56s | %12s | %12s | %-8s | %7s | %-8s | %-4s |\n", "figure", "ours",
                 reference_name_.c_str(), "unit", "ratio", "goal", "met");
    std::fprintf(out, "|%s|%s|%s|%s|%s|%s|%s|\n", dashes(58).c_str(), dashes(14).c_str(),
                 dashes(14).c_str(), dashes(10).c_str(), dashes(9).c_str(), dashes(10).c_str(),
                 dashes(6).c_str());
    for (const Row& row : rows_) {
      std::fprintf(out, "| %-56s | %12s | %12s | %-8s | %7.2f | %-8s | %-4s |\n",
                   row.figure.c_str(), number(row.ours).c_str(), number(row.reference).c_str(),
                   row.unit.c_str(), row.ratio, goal_text(row.goal).c_str(),
                   row.goal.kind == Goal::Kind::none ? ""
                   : row.goal.met(row.ratio)         ? "yes"
                                                     : "NO");
    }
    std::fflush(out);
  }

 private:
  static std::string dashes(int count) { return std::string(static_cast<std::size_t>(count), '-'); }

  // Three significant figures at least, no exponent: these are read by people.
  static std::string number(double value) {
    if (std::isnan(value)) return "-";
    char text[32];
    const double magnitude = std::fabs(value);
    const int decimals = magnitude >= 100 ? 0 : magnitude >= 10 ? 1 : magnitude >= 1 ? 2 : 3;
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
  }

  static std::string goal_text(const Goal& goal) {
    if (goal.kind == Goal::Kind::none) return "";
    char text[32];
    std::snprintf(text, sizeof text, "%s %.2f",
                  goal.kind == Goal::Kind::at_most ? "<=" : ">=", goal.bound);
    return text;
  }

  std::string title_;
  std::string reference_name_;
  std::vector<Row> rows_;
};

}  // namespace bench
