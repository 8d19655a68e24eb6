/*
 * Builds the complete command-line help as one string and hands it back, without printing anything
 * itself. The options live in two constant tables, which are laid out in two columns with the
 * descriptions word-wrapped; the longer explanations are a fixed block of text laid out by hand.
 * The usage line comes first, then the stable options, the experimental ones and the notes, each
 * appended to the same growing string. Nothing here parses options, so a change to the tables or
 * notes changes only what the user reads.
 */
#include "harness/help.hpp"

#include <span>

namespace harness {
namespace {

// The option column is this wide; a longer option puts its description on
// the next line.
constexpr std::size_t kOptionColumn = 34;
// Counts the whole line, indent and option column included, so a description has 100 - 34 = 66
// columns per line.
constexpr std::size_t kLineWidth = 100;

// Both views point at string literals, so the tables own no memory. A description is one paragraph
// with single spaces: the wrapping breaks only at ' ' and would count a newline as an ordinary
// character.
struct OptionHelp {
  std::string_view option;
  std::string_view description;
};

// Entries print in the order they stand here. Where a description is split over several literals,
// the pieces join with nothing between them, so each break needs its own space.
constexpr OptionHelp kStable[] = {
    {"--include-ignored", "Run ignored and not ignored tests"},
    {"--ignored", "Run only ignored tests"},
    {"--test", "Run tests and not benchmarks"},
    {"--bench", "Run benchmarks instead of tests; without --test every test is reported as "
                "ignored, since this executable has no benchmarks"},
    {"--list", "List all tests and benchmarks and run nothing"},
    {"-h, --help", "Display this help text and run nothing"},
    {"--logfile PATH", "Write logs to the specified file (deprecated): one line per test, "
                       "\"ok NAME\", \"failed NAME\" or \"ignored NAME\""},
    {"--no-capture", "Don't capture the output of each test, allow printing directly"},
    {"--test-threads n_threads", "Number of threads used for running tests in parallel"},
    {"--skip FILTER", "Skip tests whose names contain FILTER (this flag can be used multiple "
                      "times)"},
    {"-q, --quiet", "Display one character per test instead of one line; the same as "
                    "--format terse"},
    {"--exact", "Exactly match filters rather than by substring"},
    {"--color auto|always|never", "auto (the default) colours the result words when output is "
                                  "captured, standard output is a terminal and NO_COLOR is not "
                                  "set; always colours; never does not"},
    {"--format pretty|terse|json|junit", "pretty (the default) writes a line per test; terse "
                                         "one character per test; json and junit are "
                                         "experimental"},
    {"--show-output", "Show the captured output of successful tests"},
    {"-Z unstable-options", "Enable the options marked experimental"},
};

constexpr OptionHelp kExperimental[] = {
    {"--fail-fast", "Don't start new tests after the first failure"},
    {"--report-time", "Show execution time of each test, marked when it is over the warning "
                      "or the critical limit of its kind"},
    {"--ensure-time", "Treat excess of the test execution time limit as error: a test over "
                      "the critical limit of its kind fails"},
    {"--shuffle", "Run tests in random order; the report tells the seed"},
    {"--shuffle-seed SEED", "Run tests in random order; seed the random number generator "
                            "with SEED (a whole number)"},
    {"--exclude-expected-failures", "Exclude the tests that are expected to fail"},
    {"--force-run-in-process", "Forces tests to run in-process; tests always run in this "
                               "process, so it has no further effect"},
};

// Appended as it stands, without wrapping, so its lines have to be kept within the width by hand.
// The newline right after the opening parenthesis gives the blank line that separates the notes
// from the options.
constexpr std::string_view kNotes = R"(
Filters:
    A test runs when no filter is given or when its name contains one of the
    FILTERS; --skip then removes the tests whose names contain one of its
    texts. With --exact, a filter or a skip text must equal the whole name.
    An empty filter matches every name. Arguments after -- are filters even
    when they start with '-'.

Parallel running:
    Tests run side by side, each on a thread of its own, as many at once as
    there are worker threads: --test-threads, else SERVICE_TEST_THREADS, else
    the number of processors available. With one thread the tests run one
    after another and each line starts before its test runs.

Ordering:
    Tests start in the order of the registry, which is sorted by name; with
    more than one thread, lines come in the order the tests finish.
    --shuffle and --shuffle-seed start them in a seeded random order instead,
    and the same seed gives the same order on every machine.

Output capture:
    What a test writes to std::cout, std::cerr and std::clog is captured and
    shown only when the test fails, or with --show-output. Output written
    through printf or straight to the file descriptors, and output of threads
    that a test starts itself, is not captured. --no-capture or
    SERVICE_TEST_NOCAPTURE lets every test write straight to the console.

Environment:
    SERVICE_TEST_THREADS      the default number of worker threads, a positive
                              whole number; --test-threads overrides it
    SERVICE_TEST_NOCAPTURE    any value but "0" turns output capture off
    NO_COLOR                  a non-empty value keeps colour off under
                              --color auto
    SERVICE_BACKTRACE         any value but "" and "0": a failure report
                              shows the stack from the failed check down to
                              the test, with files and lines when addr2line
                              is on the PATH; "full": every frame
    SERVICE_TEST_TIME_UNIT, SERVICE_TEST_TIME_INTEGRATION,
    SERVICE_TEST_TIME_DOCTEST, SERVICE_TEST_TIME_UNSPECIFIED
                              "WARN_MS,CRITICAL_MS": the time limits, in
                              milliseconds, of unit, integration,
                              documentation and other tests for --report-time
                              and --ensure-time (defaults: unit 50,100; the
                              others 500,1000)

Exit status: 0 when no test failed, 101 when one failed or the command line
or the environment was invalid.
)";

// Appends to `text` and leaves what is already there, so tables can be added one after another.
// Each entry ends with a newline.
void append_options(std::string& text, std::span<const OptionHelp> options) {
  for (const OptionHelp& help : options) {
    std::string line = "    " + std::string(help.option);
    // The 1 keeps at least one space between option and description. With the four-space indent,
    // an option of up to 29 characters shares its line; "--format pretty|terse|json|junit" has 32,
    // and 4 + 32 + 1 = 37 exceeds 34, so it stands alone.
    if (line.size() + 1 > kOptionColumn) {
      text += line + '\n';
      line.clear();
    }
    // Only ever pads: the line is at most 33 characters here, or empty after a long option, which
    // then gets a blank option column.
    line.resize(kOptionColumn, ' ');
    // Descriptions wrap at word boundaries, continuing under themselves.
    std::string_view words = help.description;
    bool first_word = true;
    while (!words.empty()) {
      const auto space = words.find(' ');
      const std::string_view word = words.substr(0, space);
      // Without a further space, `word` was the whole remainder, and emptying `words` ends the
      // loop; `space + 1` on npos would wrap to 0 and repeat the same word forever.
      words = space == std::string_view::npos ? std::string_view() : words.substr(space + 1);
      // A line may fill the width exactly: at 95 characters, a four-letter word gives 95 + 1 + 4 =
      // 100 and stays, a five-letter one moves down. The first word on a line is placed unchecked,
      // so a word wider than the column overruns instead of leaving an empty line.
      if (!first_word && line.size() + 1 + word.size() > kLineWidth) {
        text += line + '\n';
        line.assign(kOptionColumn, ' ');
        // The word that did not fit now opens the new line, so it gets no leading space and stands
        // flush with the column.
        first_word = true;
      }
      if (!first_word) line += ' ';
      line += word;
      first_word = false;
    }
    // The loop writes out only full lines; this adds the last, partly filled one.
    text += line + '\n';
  }
}

}  // namespace

// `program_path` goes into the usage line unchanged, with no quoting or shortening.
std::string help_text(std::string_view program_path) {
  std::string text = "Usage: ";
  text += program_path;
  text += " [OPTIONS] [FILTERS...]\n\nOptions:\n";
  append_options(text, kStable);
  // The table before it already ended its last line, so the leading newline here makes a blank
  // line.
  text += "\nExperimental options, accepted only with -Z unstable-options:\n";
  append_options(text, kExperimental);
  text += kNotes;
  return text;
}

}  // namespace harness
