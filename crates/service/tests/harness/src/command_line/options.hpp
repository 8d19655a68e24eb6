// Options: what the command line asks of a run, as a plain value.
//
// parse_command_line turns the arguments (program path first) into Options or
// the Error whose message is to be shown after "error: ". It does no
// I/O and never exits, and reads no environment variable: resolve()
// (resolve.hpp) combines the options with the environment. Every option is a
// row of the option table (option_table.hpp), which also gives the help text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/selection.hpp"
#include "text/result.hpp"

namespace harness::internal {

struct ReportFormat;  // reporters/report_formats.hpp

enum class ColorChoice { automatic, always, never };

// Every field has its default, so that a value can be written with the
// fields it sets alone (Options{.quiet = true}).
struct Options {
  std::string program_path{};
  std::vector<std::string> filters{};  // keep tests whose names contain one
  std::vector<std::string> skip{};     // then drop those whose names contain one
  bool exact = false;                  // filters and skips match whole names
  IgnoredTests ignored = IgnoredTests::not_run;
  bool run_tests = false;    // --test
  bool run_benches = false;  // --bench
  bool list = false;
  bool help = false;
  std::optional<std::size_t> test_threads{};
  std::optional<std::string> logfile{};
  bool no_capture = false;
  bool show_output = false;
  bool quiet = false;  // the terse format, unless --format says otherwise
  ColorChoice color = ColorChoice::automatic;
  // --format as given, a row of the report formats; null without it.
  // report_format() decides.
  const ReportFormat* format = nullptr;
  // Options that are accepted only with -Z unstable-options.
  bool unstable_options = false;
  bool fail_fast = false;
  bool report_time = false;
  bool ensure_time = false;
  bool shuffle = false;
  std::optional<std::uint64_t> shuffle_seed{};
  bool force_run_in_process = false;
  bool isolate = false;  // each test in a child process, whatever the build
  bool exclude_expected_failures = false;
  // --shard INDEX/TOTAL as given; resolve() reads it, as it reads the
  // sharding variables it overrides.
  std::optional<std::string> shard{};

  // --format when given, else terse for --quiet, else the default, pretty.
  [[nodiscard]] const ReportFormat& report_format() const;

  // Field by field: the same arguments give equal options.
  friend bool operator==(const Options&, const Options&) = default;
};

using ParseResult = Result<Options>;

ParseResult parse_command_line(std::span<const std::string_view> arguments);

// The criteria of the selection that the options ask for, with the filters
// as the command line gives them.
SelectionCriteria selection_criteria(const Options& options);

// The warnings the options call for, each to be shown as "warning: " + text
// (for now only the deprecation of --logfile).
std::vector<std::string> option_warnings(const Options& options);

}  // namespace harness::internal
