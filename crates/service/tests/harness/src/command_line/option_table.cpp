/*
 * Declares the command-line options and the functions that turn an option's value into a change of
 * Options. The parser finds a row by name, checks how often it is given and whether it takes a
 * value, and later calls the row's `apply`; the help reads the same rows for their synopsis and
 * description. An apply function either records the value and returns success, or returns an error
 * whose text names the option and leaves Options as it was. Some of them depend on the parser's
 * order of calls, in which -Z comes first.
 */
#include "command_line/option_table.hpp"

#include <array>

#include "reporters/report_formats.hpp"
#include "text/numbers.hpp"

namespace harness::internal {
namespace {

using Applied = Result<void>;

// `text` between single quotes. Appended piece by piece: GCC 12 at -O3 takes
// the copy inside `"'" + std::string(text)` for an overlapping one
// (-Wrestrict).
std::string single_quoted(std::string_view text) {
  std::string quoted = "'";
  quoted += text;
  quoted += '\'';
  return quoted;
}

// The unsigned number in `text`, or the error that says why it is not one.
Result<std::uint64_t> parse_count(std::string_view text) {
  // Empty text is described in words, since a pair of quotes with nothing between them would say
  // little in a message.
  return parse_whole_number(text, text.empty() ? "the value" : single_quoted(text));
}

// Once this has succeeded, test_threads is at least 1. Text that is not a number and the number 0
// are refused with different messages, because 0 parses well and needs its own explanation.
Applied set_test_threads(Options& options, std::string_view value) {
  const auto count = parse_count(value);
  if (!count) {
    return Error{
        "argument for --test-threads must be a number > 0 (error: " + count.error().message + ")"};
  }
  const std::uint64_t threads = *count;
  if (threads == 0) return Error{"argument for --test-threads must not be 0"};
  options.test_threads = static_cast<std::size_t>(threads);
  return {};
}

// Unlike the thread count, a seed of 0 is accepted.
Applied set_shuffle_seed(Options& options, std::string_view value) {
  const auto seed = parse_count(value);
  if (!seed) {
    return Error{"argument for --shuffle-seed must be a number (error: " + seed.error().message +
                 ")"};
  }
  options.shuffle_seed = *seed;
  // A seed asks for shuffling by itself, so --shuffle-seed 7 needs no --shuffle beside it. Giving
  // both is allowed, in either order, since --shuffle sets the same flag and leaves the seed
  // alone.
  options.shuffle = true;
  return {};
}

// The match is exact and case-sensitive: "Always" is an error. The choices are spelled out three
// times, here, in the error message and in the row's hint, and must be changed together.
Applied set_color(Options& options, std::string_view value) {
  if (value == "auto") options.color = ColorChoice::automatic;
  else if (value == "always") options.color = ColorChoice::always;
  else if (value == "never") options.color = ColorChoice::never;
  else
    return Error{"argument for --color must be auto, always, or never (was " + std::string(value) +
                 ")"};
  return {};
}

// The row of --format is stable, so the parser lets it through without -Z; whether a particular
// format is experimental depends on the value and can only be decided here.
Applied set_format(Options& options, std::string_view value) {
  const ReportFormat* format = find_report_format(value);
  // The unknown name is dealt with first, because the test for an experimental format reads
  // through the pointer.
  if (format == nullptr) {
    return Error{"argument for --format must be " + std::string(report_format_choices()) +
                 " (was " + std::string(value) + ")"};
  }
  // Relies on the parser having applied every -Z before any other option. That is why --format
  // with an experimental name is accepted even when -Z unstable-options comes later on the command
  // line.
  if (format->experimental && !options.unstable_options) {
    return Error{"the " + std::string(value) +
                 " format is experimental: add -Z unstable-options to use it"};
  }
  // Keeps the pointer to the format, not a copy. While it is null, Options::report_format chooses
  // between terse and the default.
  options.format = format;
  return {};
}

// Takes just the one word; any other value of -Z is an error rather than being ignored. Repeating
// the option does no harm, as it sets the same flag again, and its row is marked repeatable.
Applied set_unstable(Options& options, std::string_view value) {
  if (value != "unstable-options") {
    return Error{"argument for -Z must be unstable-options (was " + std::string(value) + ")"};
  }
  options.unstable_options = true;
  return {};
}

// A row for an option that only switches `field` on.
template <bool Options::*Field>
Applied switch_on(Options& options, std::string_view) {
  // The unnamed value parameter is there to fit ApplyOption. Rows using this function take no
  // value, so the parser passes an empty one and refuses a spelling such as --list=x before
  // getting here.
  options.*Field = true;
  return {};
}

// --ignored and --include-ignored write the same field, so the later one would silently win. The
// parser's check_combinations refuses the pair for that reason.
template <IgnoredTests Mode>
Applied set_ignored(Options& options, std::string_view) {
  options.ignored = Mode;
  return {};
}

// Adds to the list instead of replacing it, which is what lets the row be repeatable: --skip a
// --skip b leaves both texts in effect. An empty text is kept too.
Applied add_skip(Options& options, std::string_view value) {
  options.skip.emplace_back(value);
  return {};
}

// A row for an option whose value is kept as given in `field`.
template <std::optional<std::string> Options::*Field>
Applied keep_value(Options& options, std::string_view value) {
  // Makes an owning copy, because `value` is a view into the parser's own record of the option,
  // which is gone once parsing ends. The text is not interpreted: --shard 9/x is stored as it is,
  // and whoever reads the field has to take INDEX/TOTAL apart.
  options.*Field = std::string(value);
  return {};
}

// Marks a row that the parser refuses without -Z unstable-options and that the help lists under
// its second heading. Rows that do not set a stability are stable, so a new experimental option
// has to say so. It also needs a long name, since the parser's refusal writes "--" before the
// name.
constexpr Stability kExperimental = Stability::experimental;

// Made on first use rather than as a constant: --format's hint and
// description come from the table of report formats.
const auto& table() {
  // clang-format off
  static const std::array rows = {
    OptionRow{.long_name = "include-ignored",
              .description = "Run ignored and not ignored tests",
              .apply = set_ignored<IgnoredTests::run_too>},
    OptionRow{.long_name = "ignored",
              .description = "Run only ignored tests",
              .apply = set_ignored<IgnoredTests::run_only>},
    OptionRow{.long_name = "test",
              .description = "Run tests and not benchmarks",
              .apply = switch_on<&Options::run_tests>},
    OptionRow{.long_name = "bench",
              .description = "Run benchmarks instead of tests; without --test every test is "
                             "reported as ignored, since this executable has no benchmarks",
              .apply = switch_on<&Options::run_benches>},
    OptionRow{.long_name = "list",
              .description = "List all tests and benchmarks and run nothing",
              .apply = switch_on<&Options::list>},
    OptionRow{.long_name = "help", .short_name = 'h',
              .description = "Display this help text and run nothing",
              .apply = switch_on<&Options::help>},
    OptionRow{.long_name = "logfile", .takes = Takes::path, .hint = "PATH",
              .description = "Write logs to the specified file (deprecated): one line per test, "
                             "\"ok NAME\", \"failed NAME\" or \"ignored NAME\"",
              .apply = keep_value<&Options::logfile>},
    OptionRow{.long_name = "no-capture", .hidden_alias = "nocapture",
              .description = "Don't capture the output of each test, allow printing directly",
              .apply = switch_on<&Options::no_capture>},
    OptionRow{.long_name = "test-threads", .takes = Takes::text, .hint = "n_threads",
              .description = "Number of threads used for running tests in parallel",
              .apply = set_test_threads},
    OptionRow{.long_name = "skip", .takes = Takes::text, .repeatable = true, .hint = "FILTER",
              .description = "Skip tests whose names contain FILTER (this flag can be used "
                             "multiple times)",
              .apply = add_skip},
    OptionRow{.long_name = "quiet", .short_name = 'q',
              .description = "Display one character per test instead of one line; the same as "
                             "--format terse",
              .apply = switch_on<&Options::quiet>},
    OptionRow{.long_name = "exact",
              .description = "Exactly match filters rather than by substring",
              .apply = switch_on<&Options::exact>},
    OptionRow{.long_name = "color", .takes = Takes::text, .hint = "auto|always|never",
              .description = "auto (the default) colours the result words when output is "
                             "captured, standard output is a terminal and NO_COLOR is not set; "
                             "always colours; never does not",
              .apply = set_color},
    OptionRow{.long_name = "format", .takes = Takes::text, .hint = report_format_hint(),
              .description = report_formats_description(),
              .apply = set_format},
    OptionRow{.long_name = "show-output",
              .description = "Show the captured output of successful tests",
              .apply = switch_on<&Options::show_output>},
    OptionRow{.short_name = 'Z', .takes = Takes::text, .repeatable = true,
              .unlocks_experimental = true, .hint = "unstable-options",
              .description = "Enable the options marked experimental",
              .apply = set_unstable},
    OptionRow{.long_name = "fail-fast", .stability = kExperimental,
              .description = "Don't start new tests after the first failure",
              .apply = switch_on<&Options::fail_fast>},
    OptionRow{.long_name = "report-time", .stability = kExperimental,
              .description = "Show execution time of each test, marked when it is over the "
                             "warning or the critical limit of its kind",
              .apply = switch_on<&Options::report_time>},
    OptionRow{.long_name = "ensure-time", .stability = kExperimental,
              .description = "Treat excess of the test execution time limit as error: a test "
                             "over the critical limit of its kind fails",
              .apply = switch_on<&Options::ensure_time>},
    OptionRow{.long_name = "shuffle", .stability = kExperimental,
              .description = "Run tests in random order; the report tells the seed",
              .apply = switch_on<&Options::shuffle>},
    OptionRow{.long_name = "shuffle-seed", .takes = Takes::text, .stability = kExperimental,
              .hint = "SEED",
              .description = "Run tests in random order; seed the random number generator with "
                             "SEED (a whole number)",
              .apply = set_shuffle_seed},
    OptionRow{.long_name = "exclude-expected-failures", .stability = kExperimental,
              .description = "Exclude the tests that are expected to fail",
              .apply = switch_on<&Options::exclude_expected_failures>},
    OptionRow{.long_name = "force-run-in-process", .stability = kExperimental,
              .description = "Forces tests to run in-process, each on a thread of this "
                             "process, also in a build or an environment (SERVICE_TEST_ISOLATE) "
                             "that runs each test in a child process",
              .apply = switch_on<&Options::force_run_in_process>},
    OptionRow{.long_name = "isolate", .stability = kExperimental,
              .description = "Run each test in a child process of its own, as a build made with "
                             "SERVICE_ISOLATE_TESTS does: a crash or an exit fails only its test",
              .apply = switch_on<&Options::isolate>},
    OptionRow{.long_name = "shard", .takes = Takes::text, .stability = kExperimental,
              .hint = "INDEX/TOTAL",
              .description = "Run only shard INDEX (from 0) of TOTAL: the selected tests at "
                             "positions INDEX, INDEX+TOTAL, ... in registry order; overrides "
                             "TEST_SHARD_INDEX and TEST_TOTAL_SHARDS",
              .apply = keep_value<&Options::shard>},
  };
  // clang-format on
  return rows;
}

}  // namespace

// The span refers to the function-local static array, which is built once, at the first call, and
// then stays in place. The parser depends on those fixed addresses: it stores pointers to rows and
// tells options apart by them, so table() must go on returning a reference and not a copy.
std::span<const OptionRow> option_table() { return table(); }

// A row must have a long name or a short letter. -Z is the row with a letter alone, and its name
// comes out as "Z", without the dash.
std::string option_name(const OptionRow& row) {
  return row.long_name.empty() ? std::string(1, row.short_name) : std::string(row.long_name);
}

// The hidden alias is left out on purpose of the result, so --nocapture works but does not appear
// in the help.
std::string option_synopsis(const OptionRow& row) {
  std::string text;
  if (row.short_name != '\0') {
    text += '-';
    text += row.short_name;
  }
  if (!row.long_name.empty()) {
    // The comma is needed only after a short letter: quiet gives "-q, --quiet", while skip starts
    // directly with its dashes.
    if (!text.empty()) text += ", ";
    text += "--";
    text += row.long_name;
  }
  // The hint is shown whenever it is set, without a look at `takes`; a row that takes a value
  // should therefore have one, or the help will not show that a value is expected.
  if (!row.hint.empty()) {
    text += ' ';
    text += row.hint;
  }
  return text;
}

}  // namespace harness::internal
