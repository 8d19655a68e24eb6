/*
 * Words the reports of failed checks and hands each to service::raise_fatal with the place of the
 * check. Operands arrive already turned into text, or as optional texts that are quoted here.
 * comparison_report and throws_report do the layout, and the fail_ functions add the raising. One
 * of them, for an exception of the wrong type, works on the exception being handled and so has to
 * be called from a catch handler.
 */
#include "service/harness/checks.hpp"

#include <cxxabi.h>

#include <exception>
#include <typeinfo>

#include "platform/backtrace.hpp"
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

// The report of CHECK_THROWS_AS, laid out as the comparison report is: the
// assertion, then the two sides with their labels aligned on the colon.
std::string throws_report(std::string_view expression, std::string_view type,
                          std::string_view thrown) {
  std::string report = "assertion `expression throws ";
  report += type;
  report += "` failed\n expression: ";
  report += expression;
  report += "\n     thrown: ";
  report += thrown;
  return report;
}

// The type of the exception being handled, as source code names it.
std::string current_exception_type() {
  // Null when no exception is being handled or when the one in flight did not come from C++, hence
  // the fallback text.
  const std::type_info* type = abi::__cxa_current_exception_type();
  return type != nullptr ? internal::demangle(type->name()) : "an unknown exception";
}

}  // namespace

// For less with 3 and 2 the text is "assertion `left < right` failed", then "  left: 3" and "
// right: 2"; the extra space before left puts both colons in one column.
std::string comparison_report(Comparison comparison, std::string_view left,
                              std::string_view right) {
  std::string report = "assertion `left ";
  report += operator_text(comparison);
  report += " right` failed\n  left: ";
  report += left;
  report += "\n right: ";
  report += right;
  return report;
}

std::string equality_report(std::string_view left, std::string_view right) {
  return comparison_report(Comparison::equal, left, right);
}

void fail_truth_check(std::string_view condition, service::SourceLocation where) {
  std::string text = "assertion failed: ";
  text += condition;
  service::raise_fatal(std::move(text), where);
}

void fail_comparison_check(Comparison comparison, const std::string& left, const std::string& right,
                           service::SourceLocation where) {
  service::raise_fatal(comparison_report(comparison, left, right), where);
}

// A null text prints as a bare nullptr and a present one in quotes, so a null pointer and a string
// that spells nullptr look different in the report.
void fail_text_check(Comparison comparison, std::optional<std::string_view> left,
                     std::optional<std::string_view> right, service::SourceLocation where) {
  const auto text = [](std::optional<std::string_view> value) {
    return value ? quoted_text(*value) : std::string("nullptr");
  };
  service::raise_fatal(comparison_report(comparison, text(left), text(right)), where);
}

void fail_presence_check(std::string_view text, service::SourceLocation where) {
  service::raise_fatal(std::string(text), where);
}

void fail_throws_check(std::string_view expression, std::string_view type,
                       service::SourceLocation where) {
  service::raise_fatal(throws_report(expression, type, "nothing"), where);
}

// Needs an exception in flight: the bare throw below rethrows it to find out its class, and with
// none being handled it would end the process through std::terminate.
void fail_throws_check_on_current(std::string_view expression, std::string_view type,
                                  service::SourceLocation where) {
  std::string thrown = current_exception_type();
  try {
    throw;
  } catch (const service::FatalError&) {
    // A fatal error leaves unchanged, so a failure raised inside the expression keeps its own
    // report instead of being described as a wrong type.
    throw;
  } catch (const abi::__forced_unwind&) {
    throw;  // a cancelled thread unwinds on, or the process ends
  } catch (const std::exception& error) {
    // A std::runtime_error with the text bad is shown as its type name, a colon and "bad" in
    // quotes. What the last handler catches has no what() to ask, so its type name stands alone.
    thrown += ": ";
    thrown += quoted_text(error.what());
  } catch (...) {
  }
  service::raise_fatal(throws_report(expression, type, thrown), where);
}

}  // namespace harness
