// The option table: every command-line option of a harness executable, one
// row each. The parser (options.cpp), the help text (help.cpp) and the
// fuzzer's dictionary are all made from it, so an option is declared once:
// a field in Options and a row here.
//
// Rows stand in the order the help lists them, stable options first.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "command_line/options.hpp"
#include "text/result.hpp"

namespace harness::internal {

enum class Takes {
  nothing,
  text,  // a value that must be valid UTF-8
  path,  // a value taken as bytes: Linux paths need not be UTF-8
};

enum class Stability { stable, experimental };

// Records one occurrence of the option in `options`; the error when `value`
// cannot be used. Called in command-line order, after every option that
// unlocks experimental ones has been applied.
using ApplyOption = Result<void> (*)(Options& options, std::string_view value);

struct OptionRow {
  std::string_view long_name{};     // "--NAME"; empty when there is only a short form
  char short_name = '\0';           // "-C"; '\0' when there is none
  std::string_view hidden_alias{};  // another long spelling, accepted but not shown
  Takes takes = Takes::nothing;
  Stability stability = Stability::stable;
  bool repeatable = false;
  // Applied before every other option, so that what it unlocks is known
  // whatever the order of the command line (-Z unstable-options).
  bool unlocks_experimental = false;
  std::string_view hint{};         // the value as the help shows it: PATH, auto|always|never
  std::string_view description{};  // the help's text
  ApplyOption apply = nullptr;
};

std::span<const OptionRow> option_table();

// The name messages use for the row: its long name, else its short letter.
std::string option_name(const OptionRow& row);

// How the help shows the row: "-h, --help", "--skip FILTER", "-Z unstable-options".
std::string option_synopsis(const OptionRow& row);

}  // namespace harness::internal
