// Options: what the command line asks of a run, as a plain value.
//
// parse_command_line turns the arguments (program path first) into Options or
// a CommandLineError holding the message to show after "error: ". It does no
// I/O and never exits; the entry (test_main.hpp) reports errors and chooses
// the exit status. Environment variables are not read here either: the entry
// resolves them into the defaults it passes to the runner.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace harness {

enum class ColorChoice { automatic, always, never };
enum class OutputFormat { pretty, terse, json, junit };
enum class IgnoredTests { skip, include, only };

struct Options {
  std::string program_path;
  std::vector<std::string> filters;  // keep tests whose names contain one
  std::vector<std::string> skip;     // then drop those whose names contain one
  bool exact = false;                // filters and skips match whole names
  IgnoredTests ignored = IgnoredTests::skip;
  bool run_tests = false;   // --test
  bool run_benches = false; // --bench
  bool list = false;
  bool help = false;
  std::optional<std::size_t> test_threads;
  std::optional<std::string> logfile;
  bool no_capture = false;
  bool show_output = false;
  ColorChoice color = ColorChoice::automatic;
  OutputFormat format = OutputFormat::pretty;
  // Options that are accepted only with -Z unstable-options.
  bool unstable_options = false;
  bool fail_fast = false;
  bool report_time = false;
  bool ensure_time = false;
  bool shuffle = false;
  std::optional<std::uint64_t> shuffle_seed;
  bool force_run_in_process = false;
  bool exclude_expected_failures = false;
};

struct CommandLineError {
  std::string message;
};

using ParseResult = std::variant<Options, CommandLineError>;

ParseResult parse_command_line(std::span<const std::string_view> arguments);

}  // namespace harness
