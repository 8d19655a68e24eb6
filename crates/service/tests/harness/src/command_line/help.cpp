/*
 * Builds the --help text as one string from the option table, the environment table and two fixed
 * blocks of notes. help_text sets the order, and the append_ functions each add complete lines to
 * the string they are given. Options and variables share a two-column layout, but option
 * descriptions are wrapped here by width, while variable descriptions keep the line breaks of
 * their table. Both tables are listed in their own row order.
 */
#include "command_line/help.hpp"

#include <span>

#include "command_line/environment_table.hpp"
#include "command_line/option_table.hpp"

namespace harness::internal {
namespace {

// The option column is this wide; a longer option puts its description on
// the next line.
constexpr std::size_t kOptionColumn = 34;
// Widths are compared with string sizes, thus in bytes; they match screen columns as long as the
// texts are ASCII.
constexpr std::size_t kLineWidth = 100;
// The environment's variables are listed in a narrower column, and their
// names wrap within a narrower line; their descriptions break where the
// table breaks them.
constexpr std::size_t kVariableColumn = 30;
constexpr std::size_t kVariableNamesWidth = 78;

// The raw string opens with a line break, which leaves a blank line after the options, and ends
// just below the "Environment:" heading, because help_text appends the variables directly after
// it.
constexpr std::string_view kNotes = R"(
Filters:
    A test runs when no filter is given or when its name contains one of the
    FILTERS; --skip then removes the tests whose names contain one of its
    texts. With --exact, a filter or a skip text must equal the whole name.
    An empty filter matches every name. Arguments after -- are filters even
    when they start with '-'.

Parallel running:
    Tests run side by side, each on a thread of its own (or, in a build that
    isolates tests, with --isolate or with SERVICE_TEST_ISOLATE, in a child
    process of its own), as many at once as there are worker threads:
    --test-threads, else SERVICE_TEST_THREADS, else the number of processors
    available. With one thread the tests run one after another and each line
    starts before its test runs.

Ordering:
    Tests start in the order of the registry, which is sorted by name; with
    more than one thread, lines come in the order the tests finish.
    --shuffle and --shuffle-seed start them in a seeded random order instead,
    and the same seed gives the same order on every machine.

Sharding:
    With TEST_TOTAL_SHARDS and TEST_SHARD_INDEX set, or --shard INDEX/TOTAL
    (which wins), only one shard of the selected tests runs: the test at
    position P of the selection, in registry order and counted from 0,
    belongs to shard P mod TOTAL. Tests of other shards count as filtered
    out. --list lists the shard's tests, and --shuffle shuffles within it.

Output capture:
    What a test writes to standard output and standard error is captured and
    shown only when the test fails, or with --show-output. Where each test
    runs in a child process, whatever that process writes is captured. Where
    tests run on threads, what a test and the threads it starts write while
    it runs is captured: C stdio (printf, puts, perror, ...), write(2) and
    writev(2) on descriptors 1 and 2, std::cout, std::cerr and std::clog. Not
    captured there, and captured in a child process: a raw system call,
    wide-character output, a stream the program set to another buffer or
    file (sync_with_stdio(false), setvbuf, freopen), a copy of the stdout
    pointer taken before the run, a forked child's output, and what a
    thread writes after its test ended. Tests running at once on threads
    share the C++ streams' format and error state (std::hex, a failed
    state). --no-capture or SERVICE_TEST_NOCAPTURE lets every test write
    straight to the console.

Crashes and hangs:
    Where each test runs in a child process, a test whose process dies (of a
    signal, or by exiting) fails alone and the run goes on, and with
    --ensure-time a test still running at its critical limit is stopped.
    Where tests run on threads, a crash ends the run, after a line on
    standard error that names the signal and the tests that were running.

Environment:
)";

constexpr std::string_view kExitStatus = R"(
Exit status: 0 when no test failed, 101 when one failed or the command line
or the environment was invalid.
)";

// One option: its synopsis in the option column, its description wrapped at
// word boundaries and continuing under itself.
void append_option(std::string& text, const OptionRow& row) {
  std::string line = "    " + option_synopsis(row);
  // The extra 1 keeps a space between synopsis and description. With the indent of 4, a synopsis
  // of 29 characters still shares the line (4 + 29 + 1 = 34); one of 30 gets a line to itself.
  if (line.size() + 1 > kOptionColumn) {
    text += line + '\n';
    line.clear();
  }
  line.resize(kOptionColumn, ' ');
  std::string_view words = row.description;
  bool first_word = true;
  while (!words.empty()) {
    const auto space = words.find(' ');
    const std::string_view word = words.substr(0, space);
    words = space == std::string_view::npos ? std::string_view() : words.substr(space + 1);
    // The first word on a line is placed without a width test, so a word longer than the 66
    // columns available overruns the line instead of being pushed down again and again.
    if (!first_word && line.size() + 1 + word.size() > kLineWidth) {
      text += line + '\n';
      line.assign(kOptionColumn, ' ');
      first_word = true;
    }
    if (!first_word) line += ' ';
    line += word;
    first_word = false;
  }
  text += line + '\n';
}

// One entry of the environment: the names of `rows`, wrapped, then the
// first row's description in the variable column.
void append_variables(std::string& text, std::span<const EnvironmentRow> rows) {
  // `rows` must hold at least one row, since the first one supplies the description.
  std::string line = "    ";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string name = std::string(rows[i].name) + (i + 1 < rows.size() ? "," : "");
    // The comma counts as part of the name, so it is not parted from it. For the four time limits
    // the line reaches 27, then 58 characters; the third name would make it 58 + 1 + 26 = 85, over
    // 78, so it starts a second line.
    if (i > 0 && line.size() + 1 + name.size() > kVariableNamesWidth) {
      text += line + '\n';
      line = "    ";
    } else if (i > 0) {
      line += ' ';
    }
    line += name;
  }
  // A single name of up to 25 characters, such as TEST_WARNINGS_OUTPUT_FILE, keeps its description
  // beside it (4 + 25 + 1 = 30). Longer names and most groups push it to the next line.
  if (line.size() + 1 > kVariableColumn) {
    text += line + '\n';
    line.clear();
  }
  line.resize(kVariableColumn, ' ');
  // Defaults are filled in before the indenting below, so a line break inside a default would be
  // indented as well.
  const std::string description = with_defaults(rows.front().help);
  for (const char c : description) {
    line += c;
    if (c == '\n') line.append(kVariableColumn, ' ');
  }
  text += line + '\n';
}

// Scans the whole table for one stability, so the two headings in help_text stay correct even if
// stable and experimental rows are mixed.
void append_options(std::string& text, Stability stability) {
  for (const OptionRow& row : option_table()) {
    if (row.stability == stability) append_option(text, row);
  }
}

}  // namespace

std::string help_text(std::string_view program_path) {
  std::string text = "Usage: ";
  text += program_path;
  text += " [OPTIONS] [FILTERS...]\n\nOptions:\n";
  append_options(text, Stability::stable);
  text += "\nExperimental options, accepted only with -Z unstable-options:\n";
  append_options(text, Stability::experimental);
  text += kNotes;
  for (const auto entry : environment_entries()) append_variables(text, entry);
  text += kExitStatus;
  return text;
}

}  // namespace harness::internal
