// The command line, selection, environment decisions, time limits, shuffle
// and report escaping, tested in process with tables of cases. What the
// built executables print for whole argument vectors is checked by the CTest
// cases in CMakeLists.txt.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "command_line/environment.hpp"
#include "command_line/environment_table.hpp"
#include "command_line/help.hpp"
#include "command_line/options.hpp"
#include "command_line/resolve.hpp"
#include "command_line/selection.hpp"
#include "command_line/shuffle.hpp"
#include "model/time_limits.hpp"
#include "outcome/verdict.hpp"
#include "reporters/console_output.hpp"
#include "service/harness/checks.hpp"
#include "service/harness/test_case.hpp"
#include "service/harness/test_main.hpp"
#include "text/escapes.hpp"

namespace {

using harness::internal::Options;

// Puts "program" in front as argv[0], so the tables list only what a user would type. The vector
// is taken by value, which leaves the caller's row unchanged by the insert.
harness::internal::ParseResult parse(std::vector<std::string_view> arguments) {
  arguments.insert(arguments.begin(), "program");
  return harness::internal::parse_command_line(arguments);
}

// The parse's error as "error: MESSAGE", or "parsed".
std::string parsed_text(const std::vector<std::string_view>& arguments) {
  const harness::internal::ParseResult result = parse(arguments);
  // The "error: " prefix is added here and is not part of the parser's message, so the expected
  // texts in the tables carry it too.
  return result ? "parsed" : "error: " + result.error().message;
}

// Says which case is being checked, so that a failure's captured output
// names it.
void announce(const std::vector<std::string_view>& arguments) {
  std::cout << "case:";
  // The brackets make empty arguments and spaces visible: the row {"", "-"} prints as "case: []
  // [-]".
  for (const std::string_view argument : arguments) std::cout << " [" << argument << "]";
  std::cout << '\n';
}

// A row shared by several tests. What `expected` means depends on the test: a format name, the
// text of parsed_text(), or the text of selected().
struct ParseCase {
  std::vector<std::string_view> arguments;
  std::string_view expected;
};

}  // namespace

// Each row names only the fields that should differ from a default Options, and the comparison is
// made on the whole value rather than on those fields alone. Designated initializers must follow
// the order in which Options declares its members, so a new row has to keep that order and not the
// order of its arguments.
SERVICE_TEST(parser_takes_every_spelling_in_any_order) {
  using harness::internal::ColorChoice;
  using harness::internal::IgnoredTests;
  // The expected format comes from the harness's own lookup by name, so a row can say
  // format("json") and be compared with what the parser stored.
  const auto format = harness::internal::find_report_format;
  struct Case {
    std::vector<std::string_view> arguments;
    Options expected;  // with the program path parse() gives
  };
  // Some options imply others: --ensure-time also sets report_time, and --shuffle-seed also sets
  // shuffle. After "--" even "--list" and "-q" are filters, and a lone "-" or an empty argument is
  // a filter too. The short options in "-hq" are split, a repeated -Z is accepted, and -Z may come
  // before or after the option that needs it. The seed 18446744073709551615 is 2^64 - 1, the
  // largest a 64-bit count holds.
  const Case cases[] = {
      {{}, {}},
      {{"--test-threads", "4"}, {.test_threads = 4}},
      {{"--test-threads=4"}, {.test_threads = 4}},
      {{"load", "--exact", "item", "--skip", "a", "--skip=b c"},
       {.filters = {"load", "item"}, .skip = {"a", "b c"}, .exact = true}},
      {{"--", "--list", "-q"}, {.filters = {"--list", "-q"}}},
      {{"", "-"}, {.filters = {"", "-"}}},
      {{"--nocapture"}, {.no_capture = true}},
      {{"--no-capture", "--show-output"}, {.no_capture = true, .show_output = true}},
      {{"-q"}, {.quiet = true}},
      {{"--quiet", "--format", "pretty"}, {.quiet = true, .format = format("pretty")}},
      {{"-hq"}, {.help = true, .quiet = true}},
      {{"--color=always"}, {.color = ColorChoice::always}},
      {{"--color", "never", "--ignored"},
       {.ignored = IgnoredTests::run_only, .color = ColorChoice::never}},
      {{"--include-ignored", "--test", "--bench"},
       {.ignored = IgnoredTests::run_too, .run_tests = true, .run_benches = true}},
      {{"--format", "json", "-Z", "unstable-options"},
       {.format = format("json"), .unstable_options = true}},
      {{"--format=junit", "-Zunstable-options"},
       {.format = format("junit"), .unstable_options = true}},
      {{"-Z", "unstable-options", "-Z", "unstable-options"}, {.unstable_options = true}},
      {{"-Zunstable-options", "--ensure-time"},
       {.unstable_options = true, .report_time = true, .ensure_time = true}},
      {{"-Zunstable-options", "--shuffle-seed=18446744073709551615"},
       {.unstable_options = true, .shuffle = true, .shuffle_seed = 18446744073709551615ULL}},
      {{"-Zunstable-options", "--fail-fast", "--force-run-in-process",
        "--exclude-expected-failures", "--shuffle", "--report-time"},
       {.unstable_options = true,
        .fail_fast = true,
        .report_time = true,
        .shuffle = true,
        .force_run_in_process = true,
        .exclude_expected_failures = true}},
      {{"--isolate", "-Zunstable-options"}, {.unstable_options = true, .isolate = true}},
      {{"-Zunstable-options", "--shard", "1/3"}, {.unstable_options = true, .shard = "1/3"}},
      // A path is bytes: it need not be UTF-8, and spaces are part of it.
      {{"--logfile", "my log \xff.txt"}, {.logfile = "my log \xff.txt"}},
  };
  for (const Case& c : cases) {
    announce(c.arguments);
    // The table is const, so the row is copied before the program path that parse() always
    // supplies is filled in.
    Options expected = c.expected;
    expected.program_path = "program";
    CHECK(parse(c.arguments).value() == expected);
  }
  // The format a run reports in: --format, else terse for --quiet, else pretty.
  const ParseCase formats[] = {
      {{}, "pretty"},
      {{"-q"}, "terse"},
      {{"--quiet", "--format", "pretty"}, "pretty"},
      {{"--format", "json", "-Z", "unstable-options"}, "json"},
  };
  // The third row is the one that shows precedence: --quiet alone gives terse, but together with
  // an explicit --format pretty the explicit format wins.
  for (const ParseCase& c : formats) {
    announce(c.arguments);
    CHECK_EQ(parse(c.arguments).value().report_format().name, c.expected);
  }
}

// Pins the exact wording of each rejection, so changing a message in the parser means changing its
// row here. Bytes that are not valid UTF-8 are expected as a visible \xNN escape, never raw.
SERVICE_TEST(parser_rejects_what_it_cannot_use_with_a_readable_message) {
  // "---list" loses two dashes and is reported as '-list', and "-qx" reports only the letter that
  // is unknown. "-\xc3\xa9" is reported as one two-byte character, not as its first byte. "-h"
  // with "--help" counts as the same option given twice, named by its long form. Short options
  // take no '=': in "-Z=unstable-options" the sign stays part of the value. The row with both
  // --isolate and --force-run-in-process needs -Z, or the experimental error of --isolate could be
  // reported instead.
  const ParseCase cases[] = {
      {{"--test-threads", "0"}, "error: argument for --test-threads must not be 0"},
      {{"--test-threads", " 4"},
       "error: argument for --test-threads must be a number > 0 (error: ' 4' is not a whole "
       "number)"},
      {{"--test-threads="},
       "error: argument for --test-threads must be a number > 0 (error: the value is empty)"},
      {{"--test-threads", "99999999999999999999"},
       "error: argument for --test-threads must be a number > 0 (error: '99999999999999999999' "
       "is too large)"},
      {{"--color", "Always"},
       "error: argument for --color must be auto, always, or never (was Always)"},
      {{"--ignored", "--include-ignored"},
       "error: the options --include-ignored and --ignored are mutually exclusive"},
      {{"--isolate"},
       "error: the option --isolate is experimental: add -Z unstable-options to use it"},
      {{"-Zunstable-options", "--force-run-in-process", "--isolate"},
       "error: the options --isolate and --force-run-in-process are mutually exclusive"},
      {{"--frobnicate=1"}, "error: Unrecognized option: 'frobnicate'"},
      {{"---list"}, "error: Unrecognized option: '-list'"},
      {{"-qx"}, "error: Unrecognized option: 'x'"},
      {{"-\xc3\xa9"}, "error: Unrecognized option: '\xc3\xa9'"},
      {{"--\xff"}, "error: Unrecognized option: '\\xff'"},
      {{"-\xff"}, "error: Unrecognized option: '\\xff'"},
      {{"caf\xc3"}, "error: argument is not valid UTF-8: caf\\xc3"},
      {{"--skip", "\xc0\xaf"}, "error: argument is not valid UTF-8: \\xc0\\xaf"},
      {{"-Z"}, "error: Argument to option 'Z' missing"},
      {{"--skip"}, "error: Argument to option 'skip' missing"},
      {{"--nocapture", "--nocapture"}, "error: Option 'nocapture' given more than once"},
      {{"-h", "--help"}, "error: Option 'help' given more than once"},
      {{"--exact=yes"}, "error: Option 'exact' does not take an argument"},
      {{"-Z", "unstable"}, "error: argument for -Z must be unstable-options (was unstable)"},
      {{"-Z=unstable-options"},
       "error: argument for -Z must be unstable-options (was =unstable-options)"},
      {{"-Zx"}, "error: argument for -Z must be unstable-options (was x)"},
      {{"--shuffle"},
       "error: the option --shuffle is experimental: add -Z unstable-options to use it"},
      {{"--format", "json"},
       "error: the json format is experimental: add -Z unstable-options to use it"},
      {{"-Zunstable-options", "--shuffle-seed", "-1"},
       "error: argument for --shuffle-seed must be a number (error: '-1' is not a whole "
       "number)"},
  };
  for (const ParseCase& c : cases) {
    announce(c.arguments);
    CHECK_EQ(parsed_text(c.arguments), std::string(c.expected));
  }
}

namespace {

// constexpr, so that kRegistry below can be built from it at compile time. Only the name is set;
// every other member keeps its default.
constexpr harness::TestDescriptor named(std::string_view name) {
  harness::TestDescriptor test;
  test.name = name;
  return test;
}

// The made-up tests that selection and resolve work on; they are only selected here, never run.
// One is ignored and one is expected to fail, and "alpha" and "beta" are each the start of another
// name, so a substring match and an exact match give different results. The expected texts rely on
// this order and on the count of five, so adding an entry changes most tables below.
constexpr harness::TestDescriptor kRegistry[] = {
    named("alpha"), harness::ignored(named("alpha_slow"), "takes minutes"),
    named("beta"),  harness::expecting_failure(named("beta_broken")),
    named("gamma"),
};

// The selected names in order, ignored ones marked, and the filtered-out
// count.
std::string selected(const std::vector<std::string_view>& arguments,
                     harness::internal::Shard shard = {}) {
  // A failed parse is returned as text, so a bad row shows up as a mismatch with its message.
  const harness::internal::ParseResult result = parse(arguments);
  if (!result) return "error: " + result.error().message;
  // The criteria come from the parsed options, while the shard is passed separately; without one a
  // default Shard is used, which the expected texts show to keep the whole selection.
  const harness::internal::Selection selection = harness::internal::select_tests(
      kRegistry, harness::internal::selection_criteria(*result), shard);
  std::string out;
  for (const harness::internal::SelectedTest& test : selection.tests) {
    // Each name ends in a space, so the count follows as a word of its own: "alpha
    // alpha_slow(ignored) -3". With nothing selected the text is only the count, "-5".
    out += std::string(test.test->name) + (test.report_ignored ? "(ignored) " : " ");
  }
  return out + "-" + std::to_string(selection.filtered_out);
}

}  // namespace

// In every row the selected names and the number after the dash add up to the five tests of
// kRegistry. A test marked "(ignored)" counts as selected, since it is still reported.
SERVICE_TEST(selection_filters_skips_and_sorts_out_ignored_tests) {
  // All five names contain "a", so "a" with --skip alpha drops only alpha and alpha_slow, which
  // gives -2. --exact applies to skips as well: --skip alpha then removes alpha alone. The empty
  // filter is part of every name but equal to none, hence all five without --exact and -5 with it.
  // With --ignored or --include-ignored alpha_slow loses its mark because it is to run. With
  // --bench alone every test is reported as ignored, as none is a benchmark, and adding --test
  // lets them run again.
  const ParseCase cases[] = {
      {{}, "alpha alpha_slow(ignored) beta beta_broken gamma -0"},
      {{"alpha"}, "alpha alpha_slow(ignored) -3"},
      {{"alpha", "--exact"}, "alpha -4"},
      {{"a", "--skip", "alpha"}, "beta beta_broken gamma -2"},
      {{"--skip", "alpha", "--exact"}, "alpha_slow(ignored) beta beta_broken gamma -1"},
      {{"--skip", "a", "--skip", "b"}, "-5"},
      {{""}, "alpha alpha_slow(ignored) beta beta_broken gamma -0"},
      {{"", "--exact"}, "-5"},
      {{"delta"}, "-5"},
      {{"--ignored"}, "alpha_slow -4"},
      {{"--include-ignored", "alpha"}, "alpha alpha_slow -3"},
      {{"--bench"},
       "alpha(ignored) alpha_slow(ignored) beta(ignored) beta_broken(ignored) "
       "gamma(ignored) -0"},
      {{"--bench", "--test", "beta"}, "beta beta_broken -3"},
      {{"-Zunstable-options", "--exclude-expected-failures", "beta"}, "beta -4"},
  };
  for (const ParseCase& c : cases) {
    announce(c.arguments);
    CHECK_EQ(selected(c.arguments), std::string(c.expected));
  }
}

// A shard holds the tests whose position in the chosen list, taken modulo the total, equals its
// index. For {1, 3} over five tests the positions 1 and 4 match, which are alpha_slow and gamma,
// and the other three are counted as filtered out. Ignored tests take up positions like the
// others.
SERVICE_TEST(selection_cuts_a_shard_from_the_tests_it_chose) {
  struct Case {
    std::vector<std::string_view> arguments;
    harness::internal::Shard shard;
    std::string_view expected;
  };
  // Positions count in what the filters, skips and ignored options kept:
  // alpha alpha_slow beta beta_broken gamma, without arguments.
  const Case cases[] = {
      {{}, {0, 1}, "alpha alpha_slow(ignored) beta beta_broken gamma -0"},
      {{}, {0, 2}, "alpha beta gamma -2"},
      {{}, {1, 2}, "alpha_slow(ignored) beta_broken -3"},
      {{}, {0, 3}, "alpha beta_broken -3"},
      {{}, {1, 3}, "alpha_slow(ignored) gamma -3"},
      {{}, {2, 3}, "beta -4"},
      // More shards than tests: some shards are empty.
      {{}, {4, 7}, "gamma -4"},
      {{}, {6, 7}, "-5"},
      {{"beta"}, {1, 2}, "beta_broken -4"},
      {{"--skip", "alpha_slow"}, {1, 2}, "beta gamma -3"},
      {{"--exact", "alpha", "gamma"}, {1, 2}, "gamma -4"},
      {{"--ignored"}, {0, 2}, "alpha_slow -4"},
      {{"--ignored"}, {1, 2}, "-5"},
      {{"--include-ignored"}, {1, 3}, "alpha_slow gamma -3"},
      {{"--bench"}, {1, 3}, "alpha_slow(ignored) gamma(ignored) -3"},
      {{"-Zunstable-options", "--exclude-expected-failures"},
       {1, 2},
       "alpha_slow(ignored) gamma -3"},
  };
  // The count after the dash joins both reasons for leaving a test out: for "beta" with shard {1,
  // 2} the filter drops three tests and the shard one more, giving -4.
  for (const Case& c : cases) {
    announce(c.arguments);
    std::cout << "shard " << c.shard.index << " of " << c.shard.total << '\n';
    CHECK_EQ(selected(c.arguments, c.shard), std::string(c.expected));
  }
  // Whatever the total, the shards together hold each test of the unsharded
  // selection exactly once, and each one's count of the rest adds up.
  for (const std::vector<std::string_view>& arguments :
       {std::vector<std::string_view>{}, {"--skip", "beta"}, {"--ignored"}, {"a", "--bench"}}) {
    // Printed once for the whole sweep over totals, so a failure below names the arguments but not
    // the shard.
    announce(arguments);
    const auto options = parse(arguments).value();
    // Selected without a shard argument: this is the reference that the shards must add up to.
    const auto whole =
        harness::internal::select_tests(kRegistry, harness::internal::selection_criteria(options));
    // Runs past the five tests of kRegistry on purpose, so totals of 6 and 7 cover shards that
    // come out empty; a total of 1 covers the shard that is the whole selection.
    for (std::uint64_t total = 1; total <= 7; ++total) {
      std::vector<const harness::TestDescriptor*> seen;
      for (std::uint64_t index = 0; index < total; ++index) {
        const auto part = harness::internal::select_tests(
            kRegistry, harness::internal::selection_criteria(options), {index, total});
        // Holds for each shard by itself: what it leaves to other shards is in its filtered-out
        // count, so the sum stays five even for an empty shard.
        CHECK_EQ(part.tests.size() + part.filtered_out, std::size(kRegistry));
        for (const auto& test : part.tests) seen.push_back(test.test);
      }
      std::vector<const harness::TestDescriptor*> expected;
      for (const auto& test : whole.tests) expected.push_back(test.test);
      // The shards are collected one after another, so for a total of 2 the order is alpha, beta,
      // gamma, alpha_slow, beta_broken. Sorting both lists by descriptor address removes that
      // difference. A test held by two shards stays in the list twice and one held by none is
      // absent, so either makes the lists differ.
      std::sort(seen.begin(), seen.end());
      std::sort(expected.begin(), expected.end());
      CHECK(seen == expected);
    }
  }
}

namespace {

std::string threads_text(const Options& options,
                         const harness::internal::Environment& environment) {
  // Success and failure both come back as text, so that one table column can hold either.
  const auto threads = harness::internal::worker_threads(options, environment);
  if (!threads) return threads.error().message;
  return std::to_string(*threads);
}

}  // namespace

// The sources are tried from weakest to strongest: first only the machine's count, then the
// variable, then the option. The environment is a plain value filled in by hand, so the result
// does not depend on the real variables or on the machine that runs the test.
SERVICE_TEST(worker_threads_come_from_the_option_then_the_variable_then_the_machine) {
  harness::internal::Environment environment;
  environment.available_parallelism = 6;
  Options options;
  CHECK_EQ(threads_text(options, environment), "6");
  // The variable takes digits only: no sign, no space, not empty and not zero. All of these share
  // one message, including a number that is too large, whereas --test-threads words its errors
  // separately.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"3", "3"},
      {"18446744073709551615", "18446744073709551615"},  // SIZE_MAX, the largest count
      {"0", "SERVICE_TEST_THREADS must be a positive whole number, but it is '0'"},
      {"", "SERVICE_TEST_THREADS must be a positive whole number, but it is ''"},
      {"+3", "SERVICE_TEST_THREADS must be a positive whole number, but it is '+3'"},
      {"3 ", "SERVICE_TEST_THREADS must be a positive whole number, but it is '3 '"},
      {"99999999999999999999999",
       "SERVICE_TEST_THREADS must be a positive whole number, but it is "
       "'99999999999999999999999'"},
      {"\xff", "SERVICE_TEST_THREADS must be a positive whole number, but it is '\\xff'"},
  };
  for (const auto& [value, expected] : cases) {
    std::cout << "case: SERVICE_TEST_THREADS=" << value << '\n';
    // The environment is shared by the rows, so each one overwrites the value of the row before
    // it.
    environment.test_threads = std::string(value);
    CHECK_EQ(threads_text(options, environment), std::string(expected));
  }
  // The option wins, and the variable is then not even read.
  options.test_threads = 2;
  // The variable still holds the invalid "\xff" of the last row here. A result of "2" rather than
  // its error message is what shows that the option was taken without reading it.
  CHECK_EQ(threads_text(options, environment), "2");
}

// The result is shown as "index/total". With nothing set it is "0/1", a single shard that holds
// everything, so callers need no separate case for a run without shards.
SERVICE_TEST(shard_comes_from_the_option_else_both_variables_and_must_name_one) {
  using std::nullopt;
  struct Case {
    std::optional<std::string> option;  // --shard
    std::optional<std::string> index;   // TEST_SHARD_INDEX
    std::optional<std::string> total;   // TEST_TOTAL_SHARDS
    std::string_view expected;
  };
  // The option is split at its first slash: "1/2/3" gives the index "1" and the total "2/3", which
  // is not a whole number. A total of 0 has its own message, though no index could be below it
  // either. The row with "0/1" and only one variable set would be an error without the option, and
  // so shows that the option wins before the pair is checked.
  const Case cases[] = {
      {nullopt, nullopt, nullopt, "0/1"},
      {nullopt, "1", "3", "1/3"},
      {nullopt, "0", "1", "0/1"},
      {nullopt, "6", "7", "6/7"},
      {nullopt, "1", nullopt,
       "TEST_SHARD_INDEX is '1' and TEST_TOTAL_SHARDS is not set: set both or neither"},
      {nullopt, nullopt, "3",
       "TEST_SHARD_INDEX is not set and TEST_TOTAL_SHARDS is '3': set both or neither"},
      {nullopt, "3", "3",
       "TEST_SHARD_INDEX is '3' and TEST_TOTAL_SHARDS is '3': the index is not below the total"},
      {nullopt, "0", "0", "TEST_SHARD_INDEX is '0' and TEST_TOTAL_SHARDS is '0': the total is 0"},
      {nullopt, "x", "3",
       "TEST_SHARD_INDEX is 'x' and TEST_TOTAL_SHARDS is '3': the index is not a whole number"},
      {nullopt, "", "3", "TEST_SHARD_INDEX is '' and TEST_TOTAL_SHARDS is '3': the index is empty"},
      {nullopt, "1", "+3",
       "TEST_SHARD_INDEX is '1' and TEST_TOTAL_SHARDS is '+3': the total is not a whole number"},
      {nullopt, "1", "3 ",
       "TEST_SHARD_INDEX is '1' and TEST_TOTAL_SHARDS is '3 ': the total is not a whole number"},
      {nullopt, "1", "99999999999999999999",
       "TEST_SHARD_INDEX is '1' and TEST_TOTAL_SHARDS is '99999999999999999999': the total is "
       "too large"},
      {nullopt, "\xff", "2",
       "TEST_SHARD_INDEX is '\\xff' and TEST_TOTAL_SHARDS is '2': the index is not a whole "
       "number"},
      // The option wins, and the variables are then not even read.
      {"2/3", "3", "3", "2/3"},
      {"0/1", "1", nullopt, "0/1"},
      {"3/3", nullopt, nullopt, "argument for --shard is '3/3': the index is not below the total"},
      {"1/0", nullopt, nullopt, "argument for --shard is '1/0': the total is 0"},
      {"3", nullopt, nullopt, "argument for --shard is '3': expected INDEX/TOTAL"},
      {"/3", nullopt, nullopt, "argument for --shard is '/3': the index is empty"},
      {"1/", nullopt, nullopt, "argument for --shard is '1/': the total is empty"},
      {"1/2/3", nullopt, nullopt,
       "argument for --shard is '1/2/3': the total is not a whole number"},
  };
  for (const Case& c : cases) {
    // The row number is the distance of `c` from the start of the array. This works only because
    // `c` is a reference into the array; with a copy the subtraction would have no meaning.
    std::cout << "case " << (&c - cases) << '\n';
    // Options and Environment are made anew for each row, so nothing set by one row can reach the
    // next.
    Options options;
    options.shard = c.option;
    harness::internal::Environment environment;
    environment.shard_index = c.index;
    environment.total_shards = c.total;
    const auto shard = harness::internal::shard(options, environment);
    // An error is compared by its message, which names the source (the option or both variables)
    // with the values found there.
    CHECK_EQ(!shard ? shard.error().message
                    : std::to_string(shard->index) + "/" + std::to_string(shard->total),
             std::string(c.expected));
  }
}

// Capture and colour are tested together because one feeds the other: automatic colour is expected
// only when standard output is a terminal and capture is on.
SERVICE_TEST(capture_and_colour_follow_options_variables_and_the_terminal) {
  struct Case {
    bool no_capture_option;
    std::optional<std::string> no_capture_variable;
    harness::internal::ColorChoice color;
    std::optional<std::string> no_color;
    bool terminal;
    bool capture;
    bool colored;
  };
  using C = harness::internal::ColorChoice;
  // The two variables treat an empty value differently. An empty no_capture_variable turns capture
  // off, as "1" does, and only "0" leaves it on; an empty no_color counts as not set. The option
  // beats a variable of "0". An explicit `always` colours even with no_color set, no terminal and
  // no capture, and `never` stays plain on a terminal.
  const Case cases[] = {
      {false, std::nullopt, C::automatic, std::nullopt, true, true, true},
      {false, std::nullopt, C::automatic, std::nullopt, false, true, false},
      {false, std::nullopt, C::automatic, "1", true, true, false},
      {false, std::nullopt, C::automatic, "", true, true, true},
      {false, "0", C::automatic, std::nullopt, true, true, true},
      {false, "1", C::automatic, std::nullopt, true, false, false},
      {false, "", C::automatic, std::nullopt, true, false, false},
      {true, "0", C::automatic, std::nullopt, true, false, false},
      {true, std::nullopt, C::always, "1", false, false, true},
      {false, std::nullopt, C::never, std::nullopt, true, true, false},
  };
  for (const Case& c : cases) {
    Options options;
    options.no_capture = c.no_capture_option;
    options.color = c.color;
    harness::internal::Environment environment;
    environment.no_capture = c.no_capture_variable;
    environment.no_color = c.no_color;
    environment.stdout_is_terminal = c.terminal;
    std::cout << "case " << (&c - cases) << '\n';
    // Capture has to be decided first, since color_enabled() takes the decision as an argument.
    const bool capture = harness::internal::capture_enabled(options, environment);
    CHECK_EQ(capture, c.capture);
    CHECK_EQ(harness::internal::color_enabled(options, environment, capture), c.colored);
  }
}

// Exercises the text form "WARN_MS,CRITICAL_MS" and then how the name and value of a variable are
// put in front of an error. The errors have an order: a malformed side is reported before a side
// over the cap, and the cap before a warning limit above the critical one.
SERVICE_TEST(time_limit_variables_hold_two_millisecond_counts) {
  using std::chrono::milliseconds;
  // The two limits may be equal. The cap is 365 * 24 * 3600 * 1000 = 31536000000 and is itself
  // allowed; one more is refused on either side. A year is about 3.2 * 10^16 nanoseconds, which
  // fits a signed 64-bit count, while 9223372036854775807 milliseconds would not fit once
  // converted. "99999999999999999999999,1" is reported for the cap although its warning limit is
  // also above its critical one.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"10,20", "10,20"},
      {"0,0", "0,0"},
      {"20,20", "20,20"},
      {"30,20", "the warning limit must not be above the critical limit"},
      {"10", "expected two whole numbers of milliseconds, WARN_MS,CRITICAL_MS"},
      {"10,", "expected two whole numbers of milliseconds, WARN_MS,CRITICAL_MS"},
      {"1.5,3", "expected two whole numbers of milliseconds, WARN_MS,CRITICAL_MS"},
      {"10, 20", "expected two whole numbers of milliseconds, WARN_MS,CRITICAL_MS"},
      {"1,2,3", "expected two whole numbers of milliseconds, WARN_MS,CRITICAL_MS"},
      // A limit is capped at a year of milliseconds, 31536000000.
      {"31536000000,31536000000", "31536000000,31536000000"},
      {"0,31536000001", "a limit must not be above 31536000000 milliseconds (a year)"},
      {"31536000001,31536000001", "a limit must not be above 31536000000 milliseconds (a year)"},
      {"1,99999999999999", "a limit must not be above 31536000000 milliseconds (a year)"},
      {"9223372036854775807,9223372036854775807",
       "a limit must not be above 31536000000 milliseconds (a year)"},
      // Too many digits for 64 bits is still a whole number over the cap.
      {"99999999999999999999999,1", "a limit must not be above 31536000000 milliseconds (a year)"},
      // Over the cap or not, the other side must be a whole number.
      {"1.5,99999999999999", "expected two whole numbers of milliseconds, WARN_MS,CRITICAL_MS"},
      {"99999999999999999999999x,1",
       "expected two whole numbers of milliseconds, WARN_MS,CRITICAL_MS"},
      {"99999999999999999999999,",
       "expected two whole numbers of milliseconds, WARN_MS,CRITICAL_MS"},
  };
  for (const auto& [text, expected] : cases) {
    std::cout << "case: " << text << '\n';
    const auto parsed = harness::internal::parse_time_limit(text);
    std::string shown;
    if (parsed) {
      // A parsed pair is written back in the form it was read from, so an accepted row expects its
      // own text.
      shown =
          std::to_string(parsed->warning.count()) + "," + std::to_string(parsed->critical.count());
    } else {
      shown = parsed.error().message;
    }
    CHECK_EQ(shown, std::string(expected));
  }
  harness::internal::Environment environment;
  // The variables are held in an array indexed by the numeric value of TestKind, hence the cast.
  // Setting one entry leaves those of the other kinds unset.
  environment.time_limits[static_cast<std::size_t>(harness::TestKind::documentation)] = "5,x";
  const auto limits = harness::internal::time_limits(environment);
  // The message in the table gains a prefix here, with the variable that was wrong and its value.
  // The documentation kind's variable ends in DOCTEST, not in the name of the enumerator.
  CHECK_EQ(limits.error().message,
           "SERVICE_TEST_TIME_DOCTEST is '5,x': expected two whole numbers of milliseconds, "
           "WARN_MS,CRITICAL_MS");
}

// A limit is the longest time still allowed: a duration equal to it falls in the milder class, and
// one nanosecond more in the next. The limits here are 10 and 20 ms for unit tests only.
SERVICE_TEST(time_limits_mark_a_test_only_beyond_each_limit) {
  using std::chrono::milliseconds;
  using std::chrono::nanoseconds;
  harness::internal::Environment environment;
  environment.time_limits[static_cast<std::size_t>(harness::TestKind::unit)] = "10,20";
  const auto limits = harness::internal::time_limits(environment).value();
  const auto unit = harness::TestKind::unit;
  CHECK(limits.classify(unit, milliseconds(10)) == harness::internal::TimeClass::within);
  // The added nanosecond also shows that durations are not cut to whole milliseconds before the
  // comparison, since that would give exactly 10 ms and the class `within`.
  CHECK(limits.classify(unit, milliseconds(10) + nanoseconds(1)) ==
        harness::internal::TimeClass::warning);
  CHECK(limits.classify(unit, milliseconds(20)) == harness::internal::TimeClass::warning);
  CHECK(limits.classify(unit, milliseconds(20) + nanoseconds(1)) ==
        harness::internal::TimeClass::critical);
  // The other kinds keep their defaults.
  CHECK(limits.classify(harness::TestKind::integration, milliseconds(400)) ==
        harness::internal::TimeClass::within);
  // The values lie around the default limits of 500 and 1000 ms: 400 is within, 600 is between the
  // two, and 1001 is just over the critical one.
  CHECK(limits.classify(harness::TestKind::unspecified, milliseconds(600)) ==
        harness::internal::TimeClass::warning);
  CHECK(limits.classify(harness::TestKind::documentation, milliseconds(1001)) ==
        harness::internal::TimeClass::critical);
}

namespace {

// Stands in for a random seed. It is an ordinary function because Environment::draw_seed is set
// from a function's address, and its fixed result lets the shuffled order be pinned.
std::uint64_t seed_seven() { return 7; }

// What resolve() made of `arguments` and `environment`, as short text: the
// settings that differ from a plain run's, then the selection in order.
std::string resolved_text(const std::vector<std::string_view>& arguments,
                          const harness::internal::Environment& environment) {
  using harness::internal::RunConfig;
  // The rows given to this helper are meant to parse; the errors they expect come from resolve(),
  // not from the parser.
  const harness::internal::ParseResult parsed = parse(arguments);
  const auto resolved = harness::internal::resolve(parsed.value(), environment, kRegistry);
  if (!resolved) return "error: " + resolved.error().message;
  const RunConfig& config = *resolved;
  std::string out;
  // `what` is built before the call even when `on` is false. That is why the calls below read
  // optional values with value_or() instead of dereferencing them.
  const auto add = [&](bool on, const std::string& what) {
    if (on) out += what + " ";
  };
  add(config.list_only, "list");
  // Settings that matter only to a run are left out for a list, so a list row does not have to
  // state them.
  add(!config.list_only, "workers=" + std::to_string(config.runner.worker_threads));
  add(!config.list_only && !config.runner.capture, "no-capture");
  add(config.style.color, "color");
  add(config.style.show_output, "show-output");
  add(!config.list_only && config.runner.keep_passed_output, "keep-passed");
  add(config.style.report_time, "report-time");
  add(config.runner.enforced_time_limits.has_value(), "enforced");
  add(config.runner.fail_fast, "fail-fast");
  add(config.isolation == harness::internal::Isolation::child_processes, "children");
  add(!config.fork_children, "spawned");
  add(config.format->name == "terse", "terse");
  add(config.log_path.has_value(), "log=" + config.log_path.value_or(""));
  // A seed of 0 and a missing seed differ in the text: the first prints "seed=0" and the second
  // prints nothing.
  add(config.selection.shuffle_seed.has_value(),
      "seed=" + std::to_string(config.selection.shuffle_seed.value_or(0)));
  add(config.files.shard_status.has_value(), "status=" + config.files.shard_status.value_or(""));
  add(config.files.premature_exit.has_value(),
      "premature-exit=" + config.files.premature_exit.value_or(""));
  add(config.files.xml_report.has_value(), "xml=" + config.files.xml_report.value_or(""));
  out += "order=";
  for (const harness::internal::SelectedTest& test : config.selection.tests) {
    // Each name ends in a comma, also the last one, so an empty selection reads "order=
    // suite=program".
    out += std::string(test.test->name) + (test.report_ignored ? "(ignored)," : ",");
  }
  return out + " suite=" + config.suite_name;
}

}  // namespace

// Each row gives arguments and an environment and compares the whole decision as one line of text,
// so a setting that changes without being asked for fails the row too. The order of words in the
// expected text is the order of the add() calls in resolved_text().
SERVICE_TEST(resolve_makes_every_decision_of_a_run_before_it_starts) {
  using harness::internal::Environment;
  Environment plain;
  // Six threads are available but kRegistry has five tests, so an unrestricted run is expected
  // with workers=5.
  plain.available_parallelism = 6;
  // Most environments below copy `plain` and change a single matter, so a difference from the
  // plain row has one cause.
  Environment bad_threads = plain;
  bad_threads.test_threads = "many";
  Environment bad_limits = plain;
  bad_limits.time_limits[static_cast<std::size_t>(harness::TestKind::unspecified)] = "5,x";
  Environment terminal = plain;
  terminal.stdout_is_terminal = true;
  Environment seeded = plain;
  // Only this environment can draw a seed; in `plain` draw_seed is left as it is by default, which
  // the fallback row to seed 0 relies on.
  seeded.draw_seed = &seed_seven;
  Environment sharded = plain;
  sharded.shard_index = "1";
  sharded.total_shards = "3";
  Environment bad_shard = plain;
  bad_shard.shard_index = "3";
  bad_shard.total_shards = "3";
  Environment test_only = plain;
  test_only.test_only = "beta";
  Environment bad_test_only = plain;
  bad_test_only.test_only = "\xff";
  Environment files = plain;
  files.shard_status_file = "status";
  files.premature_exit_file = "running";
  files.xml_output_file = "report.xml";
  Environment isolation_build = plain;
  isolation_build.isolation_build = true;
  Environment isolate = plain;
  isolate.isolate = "1";
  Environment isolate_empty = plain;
  isolate_empty.isolate = "";
  Environment isolate_zero = plain;
  isolate_zero.isolate = "0";
  // Copies `isolate` after its value was set, since whether children are forked or started anew
  // matters only when tests run in children.
  Environment spawned = isolate;
  spawned.spawn_children = "1";
  Environment spawned_zero = isolate;
  spawned_zero.spawn_children = "0";
  // The end of the expected text for rows that select everything in registry order. The words for
  // changed settings go in front of it.
  constexpr std::string_view kAll =
      "order=alpha,alpha_slow(ignored),beta,beta_broken,gamma, suite=program";
  // Shared by the row that draws seed 7 and the row that is given it, so both must lead to the
  // same order. As registry positions the order is 4, 1, 3, 0, 2.
  const std::string kSeven =
      "workers=5 seed=7 order=gamma,alpha_slow(ignored),beta_broken,alpha,beta, suite=program";
  struct Case {
    std::vector<std::string_view> arguments;
    // Points at one of the environments above, which must therefore be declared before the table
    // and stay alive until the loop ends.
    const Environment* environment;
    std::string expected;
  };
  // The worker counts follow the selection: two tests for "beta" give 2, and the three of shard
  // 0/2 give 3. A lone gamma also gives 2, because more than one worker was available and a width
  // above one does not drop to one. --show-output brings keep-passed with it. A list keeps the
  // shard status file but drops the premature-exit and XML files, which only a run needs. The
  // --exact row shows that the variable's filter obeys the options of the command line.
  const Case cases[] = {
      {{}, &plain, "workers=5 " + std::string(kAll)},
      {{}, &terminal, "workers=5 color " + std::string(kAll)},
      {{"--no-capture"}, &terminal, "workers=5 no-capture " + std::string(kAll)},
      {{"--test-threads", "2", "--color", "always", "--show-output"},
       &bad_threads,
       "workers=2 color show-output keep-passed " + std::string(kAll)},
      {{},
       &bad_threads,
       "error: SERVICE_TEST_THREADS must be a positive whole number, but it is 'many'"},
      // A list runs nothing, so what only a run needs cannot fail it.
      {{"--list", "beta"}, &bad_threads, "list order=beta,beta_broken, suite=program"},
      {{"-Zunstable-options", "--report-time", "--list"},
       &bad_limits,
       "list order=alpha,alpha_slow(ignored),beta,beta_broken,gamma, suite=program"},
      {{"-Zunstable-options", "--report-time"},
       &bad_limits,
       "error: SERVICE_TEST_TIME_UNSPECIFIED is '5,x': expected two whole numbers of "
       "milliseconds, WARN_MS,CRITICAL_MS"},
      // The limits are read only when times matter.
      {{"-Zunstable-options", "--fail-fast"},
       &bad_limits,
       "workers=5 fail-fast " + std::string(kAll)},
      {{"-Zunstable-options", "--report-time"},
       &plain,
       "workers=5 report-time " + std::string(kAll)},
      {{"-Zunstable-options", "--ensure-time"},
       &plain,
       "workers=5 report-time enforced " + std::string(kAll)},
      {{"-q", "--logfile", "run.log", "beta"},
       &plain,
       "workers=2 terse log=run.log order=beta,beta_broken, suite=program"},
      // A shuffle without a seed draws one; the same seed gives the same order.
      {{"-Zunstable-options", "--shuffle"}, &seeded, kSeven},
      {{"-Zunstable-options", "--shuffle-seed", "7"}, &plain, kSeven},
      // With nothing to draw a seed from, the shuffle falls back to seed 0.
      {{"-Zunstable-options", "--shuffle"},
       &plain,
       "workers=5 seed=0 order=beta,beta_broken,alpha_slow(ignored),gamma,alpha, suite=program"},
      // A shard is cut from the selection before it is shuffled (cut from the
      // shuffled order above, it would hold alpha_slow and beta), and a list
      // lists only the shard, so a bad shard fails a list too.
      {{}, &sharded, "workers=2 order=alpha_slow(ignored),gamma, suite=program"},
      {{"--list"}, &sharded, "list order=alpha_slow(ignored),gamma, suite=program"},
      {{"-Zunstable-options", "--shuffle-seed", "7"},
       &sharded,
       "workers=2 seed=7 order=alpha_slow(ignored),gamma, suite=program"},
      {{"-Zunstable-options", "--shard", "0/2"},
       &bad_shard,
       "workers=3 order=alpha,beta,gamma, suite=program"},
      {{"--list"},
       &bad_shard,
       "error: TEST_SHARD_INDEX is '3' and TEST_TOTAL_SHARDS is '3': the index is not below "
       "the total"},
      // The variable's filter counts only when the command line has none.
      {{}, &test_only, "workers=2 order=beta,beta_broken, suite=program"},
      {{"--exact"}, &test_only, "workers=2 order=beta, suite=program"},
      {{"gamma"}, &test_only, "workers=2 order=gamma, suite=program"},
      {{}, &bad_test_only, "error: TESTBRIDGE_TEST_ONLY is not valid UTF-8: \\xff"},
      {{},
       &files,
       "workers=5 status=status premature-exit=running xml=report.xml " + std::string(kAll)},
      {{"--list"}, &files, "list status=status " + std::string(kAll)},
      // Children only in a build made for them, and only until forced back.
      {{}, &isolation_build, "workers=5 children " + std::string(kAll)},
      {{"-Zunstable-options", "--force-run-in-process"},
       &isolation_build,
       "workers=5 " + std::string(kAll)},
      {{"-Zunstable-options", "--force-run-in-process"}, &plain, "workers=5 " + std::string(kAll)},
      // In any build when asked at run time, by the option or the variable
      // (as the capture variable reads it), and then too until forced back.
      {{"-Zunstable-options", "--isolate"}, &plain, "workers=5 children " + std::string(kAll)},
      {{}, &isolate, "workers=5 children " + std::string(kAll)},
      {{}, &isolate_empty, "workers=5 children " + std::string(kAll)},
      {{}, &isolate_zero, "workers=5 " + std::string(kAll)},
      // Children forked unless the variable says to start each anew.
      {{}, &spawned, "workers=5 children spawned " + std::string(kAll)},
      {{}, &spawned_zero, "workers=5 children " + std::string(kAll)},
      {{"-Zunstable-options", "--force-run-in-process"},
       &isolate,
       "workers=5 " + std::string(kAll)},
  };
  for (const Case& c : cases) {
    announce(c.arguments);
    // Compares the full line, so a failure shows every decision for the row and not only the wrong
    // one.
    CHECK_EQ(resolved_text(c.arguments, *c.environment), c.expected);
  }
  // Reports that name the run use the executable's file name.
  const std::string_view path[] = {"./build/bin/suite"};
  const auto resolved = harness::internal::resolve(
      harness::internal::parse_command_line(path).value(), plain, kRegistry);
  CHECK_EQ(resolved->suite_name, "suite");
}

// Any positive whole number may be asked for, up to the largest a size
// holds; no more tests run at once than are selected, and a width above one
// stays above one (it picks the report's form).
SERVICE_TEST(worker_count_is_capped_by_the_selected_tests_whatever_is_asked) {
  harness::internal::Environment environment;
  // Well above the five tests, so the cap and not the machine decides the first row.
  environment.available_parallelism = 64;
  struct Case {
    std::optional<std::string> variable;  // SERVICE_TEST_THREADS
    std::vector<std::string_view> arguments;
    std::string_view expected;
  };
  // What every oversized request has to come down to: five tests, five workers.
  constexpr std::string_view kFive =
      "workers=5 order=alpha,alpha_slow(ignored),beta,beta_broken,gamma, suite=program";
  // For a request above one the result is the smaller of the request and the number of selected
  // tests, but at least 2. So 4 with "beta" gives 2, 3 with "gamma" gives 2 although one test is
  // selected, 3 with four tests stays 3, and a huge request with no match at all still gives 2. A
  // request of 1 stays 1. The large values are 2^32, 2^60 and 2^64 - 1; the first two would become
  // 0 if they were cut to 32 bits.
  const Case cases[] = {
      {std::nullopt, {}, kFive},
      {std::nullopt, {"--test-threads", "4294967296"}, kFive},
      {std::nullopt, {"--test-threads", "1152921504606846976"}, kFive},
      {std::nullopt, {"--test-threads", "18446744073709551615"}, kFive},
      {"4294967296", {}, kFive},
      {"1152921504606846976", {}, kFive},
      {"18446744073709551615", {}, kFive},
      {std::nullopt,
       {"--test-threads", "4", "beta"},
       "workers=2 order=beta,beta_broken, suite=program"},
      {std::nullopt, {"--test-threads", "3", "gamma"}, "workers=2 order=gamma, suite=program"},
      {std::nullopt, {"--test-threads", "2", "gamma"}, "workers=2 order=gamma, suite=program"},
      {std::nullopt,
       {"--test-threads", "1"},
       "workers=1 order=alpha,alpha_slow(ignored),beta,beta_broken,gamma, suite=program"},
      {std::nullopt, {"--test-threads", "1", "gamma"}, "workers=1 order=gamma, suite=program"},
      {std::nullopt,
       {"--test-threads", "4294967296", "--exact", "none"},
       "workers=2 order= suite=program"},
      {std::nullopt,
       {"--test-threads", "3", "alpha", "beta"},
       "workers=3 order=alpha,alpha_slow(ignored),beta,beta_broken, suite=program"},
  };
  for (const Case& c : cases) {
    std::cout << "case: SERVICE_TEST_THREADS=" << c.variable.value_or("(unset)") << '\n';
    announce(c.arguments);
    // Assigning the optional also clears it, so a row without a variable does not inherit the
    // value of the row before.
    environment.test_threads = c.variable;
    CHECK_EQ(resolved_text(c.arguments, environment), std::string(c.expected));
  }
}

// The limits of kinds whose variables are unset are the defaults that the
// help and docs/command-line.md state (the environment table's text is made
// from the same constants).
SERVICE_TEST(unset_time_limits_are_the_stated_defaults) {
  using harness::TestKind;
  struct Case {
    TestKind kind;
    // The type that count() returns for milliseconds, so the comparisons below do not mix integer
    // types.
    std::chrono::milliseconds::rep warning_ms;
    std::chrono::milliseconds::rep critical_ms;
  };
  // Unit tests have limits ten times tighter than the other three kinds, so a mix-up between unit
  // and another kind is noticed, while one among the other three would not be.
  constexpr Case cases[] = {{TestKind::unit, 50, 100},
                            {TestKind::integration, 500, 1000},
                            {TestKind::documentation, 500, 1000},
                            {TestKind::unspecified, 500, 1000}};
  // An Environment as constructed has no time-limit variable set, so only defaults remain.
  const auto limits = harness::internal::time_limits(harness::internal::Environment{}).value();
  for (const Case& c : cases) {
    std::cout << "kind: " << harness::internal::time_limit_variable(c.kind) << '\n';
    CHECK_EQ(limits.of(c.kind).warning.count(), c.warning_ms);
    CHECK_EQ(limits.of(c.kind).critical.count(), c.critical_ms);
  }
}

namespace {

// The verdict, failure text, captured output and console notes after the
// time-limit rule, for a test of `kind` that took `milliseconds` under
// limits of 10,20 ms.
std::string after_time_limit(harness::internal::Verdict verdict, harness::TestKind kind,
                             int milliseconds, bool capture) {
  // There are just two descriptors: a kind other than unit gets the one whose kind was never set.
  // A table row for integration or documentation would therefore need a descriptor of its own.
  static constexpr harness::TestDescriptor kUnit =
      harness::of_kind(named("t"), harness::TestKind::unit);
  static constexpr harness::TestDescriptor kOther = named("t");
  harness::internal::TimeLimits limits;
  // Only the unit limits are replaced; the other kinds keep what a new TimeLimits holds.
  limits.unit = {std::chrono::milliseconds(10), std::chrono::milliseconds(20)};
  harness::internal::TestResult result;
  result.test = kind == harness::TestKind::unit ? &kUnit : &kOther;
  result.verdict = verdict;
  // Some output is there beforehand, so the result shows whether the note is added behind it or
  // replaces it.
  result.captured_output = "out\n";
  result.duration = std::chrono::milliseconds(milliseconds);
  // Changes `result` in place: verdict, failure message and notes are read back from it below.
  harness::internal::enforce_time_limit(result, limits, capture);
  const char* word = result.verdict == harness::internal::Verdict::passed   ? "passed"
                     : result.verdict == harness::internal::Verdict::failed ? "failed"
                                                                            : "ignored";
  // The four parts are joined by '|', so an empty part stays visible: "passed||out\n|" has neither
  // a failure message nor a console note.
  return std::string(word) + "|" + result.failure_message + "|" + result.captured_output + "|" +
         result.uncaptured_notes;
}

}  // namespace

// At 20 ms the test is on the critical limit and still passes; at 21 ms it fails. A test that had
// already failed, or was ignored, keeps its verdict and gets no message even when it is over the
// limit.
SERVICE_TEST(time_limit_verdict_fails_only_passed_tests_over_the_critical_limit) {
  using harness::TestKind;
  using harness::internal::Verdict;
  // The 21 and 20 milliseconds of the rows, written in seconds with three decimals. The same
  // sentence is used as the failure message and, after "note: ", in the output or on the console.
  const std::string over =
      "the test took 0.021s, over the critical time limit of 0.020s for unit tests";
  struct Case {
    Verdict verdict;
    TestKind kind;
    int milliseconds;
    bool capture;
    std::string expected;
  };
  // The second and third rows differ only in capture. With it the note is appended to the captured
  // output and the last part stays empty; without it the output stays "out\n" and the note is in
  // the last part. The 900 ms of the last row would be far over the unit limits but are below the
  // default critical limit of 1000 ms.
  const Case cases[] = {
      {Verdict::passed, TestKind::unit, 20, true, "passed||out\n|"},
      {Verdict::passed, TestKind::unit, 21, true, "failed|" + over + "|out\nnote: " + over + "\n|"},
      // Without capture the note goes to the console, not into the output.
      {Verdict::passed, TestKind::unit, 21, false,
       "failed|" + over + "|out\n|note: " + over + "\n"},
      {Verdict::failed, TestKind::unit, 21, true, "failed||out\n|"},
      {Verdict::ignored, TestKind::unit, 21, true, "ignored||out\n|"},
      // Other kinds keep their own (default) limits.
      {Verdict::passed, TestKind::unspecified, 900, true, "passed||out\n|"},
  };
  for (const Case& c : cases) {
    std::cout << "case " << (&c - cases) << '\n';
    CHECK_EQ(after_time_limit(c.verdict, c.kind, c.milliseconds, c.capture), c.expected);
  }
}

SERVICE_TEST(splitmix64_gives_its_published_sequence) {
  // The reference sequence of splitmix64 for seed 1234567.
  harness::internal::SplitMix64 generator(1234567);
  // Each next() advances the generator, so the checks must stay in this order, and one more call
  // in between would shift all that follow.
  CHECK_EQ(generator.next(), 6457827717110365317ULL);
  CHECK_EQ(generator.next(), 3203168211198807973ULL);
  CHECK_EQ(generator.next(), 9817491932198370423ULL);
}

// A shuffle is given as a list of positions, made from a count and a seed alone. Three things are
// checked: the same seed gives the same order, the order holds each position once, and no element
// is kept from the front.
SERVICE_TEST(shuffled_order_is_a_permutation_fixed_by_its_seed) {
  // Pinned, so that a change of the algorithm (or a platform that computes
  // it differently) shows up as a different order for the same seed.
  CHECK_EQ(harness::internal::shuffled_order(8, 1),
           std::vector<std::size_t>{4, 3, 2, 7, 5, 6, 0, 1});
  CHECK_EQ(harness::internal::shuffled_order(8, 2),
           std::vector<std::size_t>{5, 2, 7, 4, 1, 3, 0, 6});
  // The edge counts: nothing to shuffle gives an empty list, and a single element can only stay
  // where it is.
  CHECK_EQ(harness::internal::shuffled_order(0, 1), std::vector<std::size_t>{});
  CHECK_EQ(harness::internal::shuffled_order(1, 1), std::vector<std::size_t>{0});
  for (const std::size_t count : {2u, 3u, 31u, 100u}) {
    std::vector<std::size_t> order = harness::internal::shuffled_order(count, 99);
    CHECK(order == harness::internal::shuffled_order(count, 99));
    std::sort(order.begin(), order.end());
    // After sorting, a permutation of `count` elements reads 0, 1, 2 and so on. A repeated or
    // missing position would leave some order[i] different from i.
    for (std::size_t i = 0; i < count; ++i) CHECK_EQ(order[i], i);
  }
  // Every position is reachable: over many seeds each element lands first.
  std::array<bool, 5> seen_first{};
  // The seeds are the fixed numbers 0 to 199, so this check gives the same answer on every run and
  // cannot fail now and then. If each of the five elements were equally likely to come first, the
  // odds of missing one in 200 draws would be below one in 10^18.
  for (std::uint64_t seed = 0; seed < 200; ++seed)
    seen_first[harness::internal::shuffled_order(5, seed)[0]] = true;
  CHECK(seen_first == (std::array<bool, 5>{true, true, true, true, true}));
}

SERVICE_TEST(json_strings_carry_any_bytes_as_valid_json) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", R"("")"},
      {"plain text", R"("plain text")"},
      {"quote \" backslash \\ slash /", R"("quote \" backslash \\ slash /")"},
      {"\n\r\t\b\f", R"("\n\r\t\b\f")"},
      {std::string_view("\x00\x01\x1f\x7f", 4), R"("\u0000\u0001\u001f\u007f")"},
      {"\x1b[31mred\x1b[0m", R"("\u001b[31mred\u001b[0m")"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
       "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""},
      {"bad \xff\xfe end", R"("bad \ufffd\ufffd end")"},
      {"cut \xe2\x82", R"("cut \ufffd\ufffd")"},
      {"overlong \xc0\xaf surrogate \xed\xa0\x80",
       R"("overlong \ufffd\ufffd surrogate \ufffd\ufffd\ufffd")"},
  };
  for (const auto& [text, expected] : cases) {
    std::cout << "case: " << harness::quoted_text(text) << '\n';
    CHECK_EQ(harness::internal::json_string(text), std::string(expected));
  }
}

// Each text is checked in two forms, as element content and as an attribute value. The bytes EF BF
// BD in the expected columns are U+FFFD in UTF-8, which takes the place of what cannot be carried.
SERVICE_TEST(xml_text_escapes_markup_and_replaces_what_xml_cannot_carry) {
  struct Case {
    std::string_view text;
    std::string_view content;
    std::string_view attribute;
  };
  // An attribute also escapes the double quote, newline and tab; an XML parser would turn a raw
  // newline or tab in an attribute into a space. A carriage return is escaped in both forms, since
  // a parser reads a raw one as a newline. The apostrophe stays as it is, so the attribute form
  // fits only between double quotes. "]]>" must not stand in content, which escaping '>' takes
  // care of. U+FFFE and U+FFFF are valid UTF-8 but not XML characters, so they are replaced too.
  // The length 14 counts the embedded NUL.
  const Case cases[] = {
      {"a < b && c > \"d\" 'e'", "a &lt; b &amp;&amp; c &gt; \"d\" 'e'",
       "a &lt; b &amp;&amp; c &gt; &quot;d&quot; 'e'"},
      {"]]>", "]]&gt;", "]]&gt;"},
      {"line\nnext\ttab\rreturn", "line\nnext\ttab&#13;return", "line&#10;next&#9;tab&#13;return"},
      {std::string_view("nul\x00 esc\x1b del\x7f", 14),
       "nul\xEF\xBF\xBD esc\xEF\xBF\xBD del\xEF\xBF\xBD",
       "nul\xEF\xBF\xBD esc\xEF\xBF\xBD del\xEF\xBF\xBD"},
      {"bad \xff \xef\xbf\xbe \xef\xbf\xbf", "bad \xEF\xBF\xBD \xEF\xBF\xBD \xEF\xBF\xBD",
       "bad \xEF\xBF\xBD \xEF\xBF\xBD \xEF\xBF\xBD"},
      {"caf\xc3\xa9 \xf0\x9f\x98\x80", "caf\xc3\xa9 \xf0\x9f\x98\x80",
       "caf\xc3\xa9 \xf0\x9f\x98\x80"},
  };
  for (const Case& c : cases) {
    std::cout << "case: " << harness::quoted_text(c.text) << '\n';
    CHECK_EQ(harness::internal::xml_text(c.text), std::string(c.content));
    // The second argument selects the attribute form; left out, as above, it gives element
    // content.
    CHECK_EQ(harness::internal::xml_text(c.text, true), std::string(c.attribute));
  }
}

SERVICE_TEST(help_starts_with_the_usage_line_and_names_every_option) {
  const std::string help = harness::internal::help_text("./bin/suite tests");
  // rfind with position 0 can match only at the very start, so this is a test for a prefix. The
  // program text contains a space and is expected in the usage line without quotes.
  CHECK(help.rfind("Usage: ./bin/suite tests [OPTIONS] [FILTERS...]\n", 0) == 0);
  // "--test " and "--shuffle " end in a space so that they are not found inside "--test-threads"
  // or "--shuffle-seed". The list also holds the environment variables and the section headings.
  for (const std::string_view option : {"--include-ignored",
                                        "--ignored",
                                        "--force-run-in-process",
                                        "--isolate",
                                        "--test ",
                                        "--bench",
                                        "--list",
                                        "-h, --help",
                                        "--logfile PATH",
                                        "--no-capture",
                                        "--test-threads n_threads",
                                        "--skip FILTER",
                                        "-q, --quiet",
                                        "--exact",
                                        "--color auto|always|never",
                                        "--format pretty|terse|json|junit",
                                        "--show-output",
                                        "-Z unstable-options",
                                        "--report-time",
                                        "--ensure-time",
                                        "--shuffle ",
                                        "--shuffle-seed SEED",
                                        "--fail-fast",
                                        "--exclude-expected-failures",
                                        "--shard INDEX/TOTAL",
                                        "SERVICE_TEST_THREADS",
                                        "SERVICE_TEST_NOCAPTURE",
                                        "SERVICE_TEST_ISOLATE",
                                        "SERVICE_TEST_TIME_UNIT",
                                        "TEST_TOTAL_SHARDS",
                                        "TEST_SHARD_INDEX",
                                        "TESTBRIDGE_TEST_ONLY",
                                        "TEST_SHARD_STATUS_FILE",
                                        "XML_OUTPUT_FILE",
                                        "TEST_PREMATURE_EXIT_FILE",
                                        "TEST_WARNINGS_OUTPUT_FILE",
                                        "Filters:",
                                        "Parallel running:",
                                        "Ordering:",
                                        "Sharding:",
                                        "Output capture:"}) {
    std::cout << "looking for " << option << '\n';
    CHECK(help.find(option) != std::string::npos);
  }
  // The parser accepts this spelling, as a row of the first test shows, but the help names only
  // --no-capture.
  CHECK(help.find("--nocapture") == std::string::npos);
}

// The real tests of this program, unlike kRegistry above, which is only data for them. main()
// hands over this table, so a new SERVICE_TEST needs an entry here as well, at its place in the
// order by name.
constexpr harness::TestDescriptor TEST_REGISTRY[] = {
    SERVICE_TEST_ENTRY(capture_and_colour_follow_options_variables_and_the_terminal,
                       harness::TestKind::unit),
    SERVICE_TEST_ENTRY(help_starts_with_the_usage_line_and_names_every_option,
                       harness::TestKind::unit),
    SERVICE_TEST_ENTRY(json_strings_carry_any_bytes_as_valid_json, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(parser_rejects_what_it_cannot_use_with_a_readable_message,
                       harness::TestKind::unit),
    SERVICE_TEST_ENTRY(parser_takes_every_spelling_in_any_order, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(resolve_makes_every_decision_of_a_run_before_it_starts,
                       harness::TestKind::unit),
    SERVICE_TEST_ENTRY(selection_cuts_a_shard_from_the_tests_it_chose, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(selection_filters_skips_and_sorts_out_ignored_tests,
                       harness::TestKind::unit),
    SERVICE_TEST_ENTRY(shard_comes_from_the_option_else_both_variables_and_must_name_one,
                       harness::TestKind::unit),
    SERVICE_TEST_ENTRY(shuffled_order_is_a_permutation_fixed_by_its_seed, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(splitmix64_gives_its_published_sequence, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(time_limit_variables_hold_two_millisecond_counts, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(time_limit_verdict_fails_only_passed_tests_over_the_critical_limit,
                       harness::TestKind::unit),
    SERVICE_TEST_ENTRY(time_limits_mark_a_test_only_beyond_each_limit, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(unset_time_limits_are_the_stated_defaults, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(worker_count_is_capped_by_the_selected_tests_whatever_is_asked,
                       harness::TestKind::unit),
    SERVICE_TEST_ENTRY(worker_threads_come_from_the_option_then_the_variable_then_the_machine,
                       harness::TestKind::unit),
    SERVICE_TEST_ENTRY(xml_text_escapes_markup_and_replaces_what_xml_cannot_carry,
                       harness::TestKind::unit),
};
// Checked at compile time, so a misplaced entry stops the build. The order follows character
// codes: '_' comes before 's', which puts time_limit_verdict_... ahead of time_limits_mark_....
static_assert(harness::in_name_order<TEST_REGISTRY>);

// The harness interprets the real command line and its result becomes the exit status, so this
// executable takes the same kind of options that its tests feed to the parser.
int main(int argc, char** argv) { return harness::test_main(argc, argv, TEST_REGISTRY); }
