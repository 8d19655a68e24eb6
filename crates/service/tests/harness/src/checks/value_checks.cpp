/*
 * Words the reports of comparison, truth and presence checks. truth and presence return nothing
 * for a pass and the report for a failure, and leave the next step to their caller, while
 * fail_presence raises the failure itself.
 */
#include "service/harness/value_checks.hpp"

#include "checks/failure_text.hpp"
#include "checks/report_lines.hpp"
#include "service/fatal/fatal_error.hpp"

namespace harness {
namespace {

std::string_view operator_text(Comparison comparison) {
  switch (comparison) {
    case Comparison::equal: return "==";
    case Comparison::not_equal: return "!=";
    case Comparison::less: return "<";
    case Comparison::less_equal: return "<=";
    case Comparison::greater: return ">";
    case Comparison::greater_equal: return ">=";
  }
  // Reached only by a value that names no enumerator.
  return "?";
}

}  // namespace

std::string comparison_report(Comparison comparison, std::string_view left,
                              std::string_view right) {
  std::string report = "assertion `left ";
  report += operator_text(comparison);
  report += " right` failed\n";
  report += internal::labelled_lines({{"left", left}, {"right", right}});
  return report;
}

std::string equality_report(std::string_view left, std::string_view right) {
  return comparison_report(Comparison::equal, left, right);
}

namespace detail {

// The flag is true for a failure, the reverse of the one presence takes.
CheckOutcome truth(bool failed, std::string_view condition) {
  if (!failed) return std::nullopt;
  std::string text = "assertion failed: ";
  text += condition;
  return text;
}

// Only a present text is quoted, so a null pointer can't be mistaken for a string that spells
// nullptr.
std::string text_or_null(std::optional<std::string_view> text) {
  return text ? quoted_text(*text) : std::string("nullptr");
}

CheckOutcome presence(bool present, std::string_view text) {
  if (present) return std::nullopt;
  return std::string(text);
}

void fail_presence(std::string_view text, service::SourceLocation where) {
  // The message is empty because none was streamed; context lines of the calling thread are still
  // added.
  service::raise_fatal(internal::failure_text(text, {}), where);
}

}  // namespace detail

}  // namespace harness
