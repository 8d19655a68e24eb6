/*
 * Holds the table of report formats and derives from it the lookups and the texts shown to users.
 * Each row carries a function that makes its reporter, instantiated from one of two templates so
 * that all share one signature. The texts are joined from the rows' names and help, so they follow
 * the table when a row changes. The order of the rows matters, since the first is the default.
 */
#include "reporters/report_formats.hpp"

#include <array>
#include <vector>

#include "reporters/json_reporter.hpp"
#include "reporters/junit_reporter.hpp"
#include "reporters/pretty_reporter.hpp"
#include "reporters/terse_reporter.hpp"

namespace harness::internal {
namespace {

// A reporter made from the sink and the style alone.
template <class Format>
std::unique_ptr<Reporter> styled(OutputSink& out, const ReportStyle& style, const std::string&) {
  // The suite name is accepted but unused, so that the function fits `MakeReporter`.
  return std::make_unique<Format>(out, style);
}

// A reporter that also names the run.
template <class Format>
std::unique_ptr<Reporter> named_run(OutputSink& out, const ReportStyle& style,
                                    const std::string& suite_name) {
  return std::make_unique<Format>(out, style, suite_name);
}

// clang-format off
constexpr std::array kReportFormats = {
    ReportFormat{.name = "pretty", .help = "(the default) writes a line per test",
                 .make = styled<PrettyReporter>},
    ReportFormat{.name = "terse", .help = "one character per test",
                 .make = styled<TerseReporter>},
    ReportFormat{.name = "json", .experimental = true, .list = ListForm::json,
                 .make = styled<JsonReporter>},
    ReportFormat{.name = "junit", .experimental = true,
                 .make = named_run<JunitReporter>},
};
// clang-format on

// `names` with `separator` between them, `last_separator` before the last:
// "a, b and c".
std::string joined(const std::vector<std::string_view>& names, std::string_view separator,
                   std::string_view last_separator) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // With three names, index 1 is preceded by `separator` and index 2 by `last_separator`; with
    // two, only `last_separator` is used.
    if (i > 0) text += i + 1 == names.size() ? last_separator : separator;
    text += names[i];
  }
  return text;
}

// Keeps every format, for names_of.
bool every(const ReportFormat&) { return true; }

// The names of the formats that `keep` keeps, in the table's order.
std::vector<std::string_view> names_of(bool (*keep)(const ReportFormat&)) {
  std::vector<std::string_view> names;
  for (const ReportFormat& format : kReportFormats) {
    if (keep(format)) names.push_back(format.name);
  }
  return names;
}

// What report_formats_description() gives, made.
std::string description() {
  std::string text;
  for (const ReportFormat& format : kReportFormats) {
    // Rows without help, here json and junit, are named only in the experimental list below.
    if (format.help.empty()) continue;
    if (!text.empty()) text += "; ";
    text += format.name;
    text += ' ';
    text += format.help;
  }
  const auto experimental =
      names_of([](const ReportFormat& format) { return format.experimental; });
  if (!experimental.empty()) {
    // Appended without a check, so it relies on at least one row with help standing before it.
    text += "; ";
    text += joined(experimental, ", ", " and ");
    text += experimental.size() == 1 ? " is experimental" : " are experimental";
  }
  return text;
}

}  // namespace

std::span<const ReportFormat> report_formats() { return kReportFormats; }

const ReportFormat* find_report_format(std::string_view name) {
  for (const ReportFormat& format : kReportFormats) {
    // The match is exact, including case; the pointer refers to the constant table and stays valid
    // for the whole process.
    if (format.name == name) return &format;
  }
  return nullptr;
}

const ReportFormat& default_report_format() { return kReportFormats.front(); }

std::string_view report_format_hint() {
  // Initialised once, even with concurrent first calls, and never changed, so the returned view
  // stays valid. Both separators are the same because the last name needs no special word.
  static const std::string hint = joined(names_of(every), "|", "|");
  return hint;
}

std::string_view report_format_choices() {
  static const std::string choices = joined(names_of(every), ", ", " or ");
  return choices;
}

std::string_view report_formats_description() {
  static const std::string text = description();
  return text;
}

}  // namespace harness::internal
