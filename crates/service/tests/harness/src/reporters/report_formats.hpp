// The report formats: one row per format the console report can take, the
// one place that says what each is called (as --format takes it), whether
// it is experimental (only with -Z unstable-options), how --list writes for
// it, and how its reporter is made. The --format option's setter, its help
// (option_table.cpp), its error text and the entry's choice of reporter all
// read the rows, so a format is added with its reporter's files, a row in
// report_formats.cpp and its source in the CMake list.
//
// The rows are constants; the texts made from them are made once, on first
// use, and live as long as the process.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "model/report_events.hpp"
#include "reporters/console_output.hpp"
#include "reporters/reporter.hpp"

namespace harness::internal {

// How --list writes the selection when the format is asked for.
enum class ListForm { plain, json };

// The format's reporter, writing to `out` in `style`; `suite_name` names the
// run where a format names it (JUnit): the executable's file name.
// REQUIRES: `out` outlives the reporter.
using MakeReporter = std::unique_ptr<Reporter> (*)(OutputSink& out, const ReportStyle& style,
                                                   const std::string& suite_name);

struct ReportFormat {
  std::string_view name{};  // as --format takes it
  // What the help says of the format after its name; an experimental format
  // may have none, the help names it among the experimental ones.
  std::string_view help{};
  bool experimental = false;  // accepted only with -Z unstable-options
  ListForm list = ListForm::plain;
  MakeReporter make = nullptr;
};

// Every format, the default (pretty) first, in the order the help names them.
std::span<const ReportFormat> report_formats();

// The row named `name`; null when no format has that name.
const ReportFormat* find_report_format(std::string_view name);

// The format a run without --format (or --quiet) reports in: the first row.
const ReportFormat& default_report_format();

// --format's value as the help shows it: "pretty|terse|json|junit".
std::string_view report_format_hint();

// The names as a choice in a message: "pretty, terse, json or junit".
std::string_view report_format_choices();

// --format's description in the help: each format with its help, then the
// experimental ones ("...; terse one character per test; json and junit are
// experimental").
std::string_view report_formats_description();

}  // namespace harness::internal
