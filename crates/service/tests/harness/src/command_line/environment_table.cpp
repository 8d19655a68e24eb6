/*
 * Holds the constant table that ties environment variables to the place where their values are
 * kept and to the texts the help prints about them, and answers queries on it. Rows reach their
 * storage through small function templates, instantiated per field or test kind, so the table
 * needs no set-up at run time. The help takes the rows in groups from environment_entries and
 * expands braced names with with_defaults, which looks rows up by name. Row order carries meaning:
 * a row without help belongs to the row above it.
 */
#include "command_line/environment_table.hpp"

#include <array>
#include <cstddef>

#include "model/time_limits.hpp"
#include "platform/backtrace.hpp"

namespace harness::internal {
namespace {

// Gives the index shared by kTimeLimitVariables and Environment::time_limits. The enumerators'
// values must follow the order of the names in that list: a kind added or moved on one side only
// would pair a variable with another kind's limit, or index past the end.
constexpr std::size_t index_of(TestKind kind) { return static_cast<std::size_t>(kind); }

// The member is a template argument, so that each instantiation is an ordinary function whose
// address fits EnvironmentField. The row itself holds no state; the caller supplies the
// Environment to read or write.
template <std::optional<std::string> Environment::*Member>
std::optional<std::string>& field(Environment& environment) {
  return environment.*Member;
}

// A pointer to member can name the array time_limits but not one element of it, so `field` cannot
// serve these rows. The kind is fixed at compile time instead and picks the element.
template <TestKind Kind>
std::optional<std::string>& time_limit(Environment& environment) {
  return environment.time_limits[index_of(Kind)];
}

// What a time limit's row says holds while it is unset: the default limits
// themselves, in the variable's own form.
template <TestKind Kind>
constexpr TimeLimitText kDefaultLimitText{default_time_limit(Kind)};

// clang-format off
constexpr std::array kEnvironmentTable = {
    EnvironmentRow{.name = kThreadsVariable,
                   .field = field<&Environment::test_threads>,
                   .help = "the default number of worker threads, a positive\n"
                           "whole number; --test-threads overrides it",
                   .default_value = "the number of processors available"},
    EnvironmentRow{.name = "SERVICE_TEST_NOCAPTURE",
                   .field = field<&Environment::no_capture>,
                   .help = "any value but \"0\" turns output capture off",
                   .default_value = "output captured"},
    EnvironmentRow{.name = "SERVICE_TEST_ISOLATE",
                   .field = field<&Environment::isolate>,
                   .help = "any value but \"0\" runs each test in a child\n"
                           "process of its own, as --isolate does",
                   .default_value = "tests on threads, in child processes in the isolation build"},
    EnvironmentRow{.name = "SERVICE_TEST_SPAWN",
                   .field = field<&Environment::spawn_children>,
                   .help = "any value but \"0\" starts each test's child\n"
                           "process from the executable anew, instead of\n"
                           "forking it from a copy of the run's process made\n"
                           "before the run began",
                   .default_value = "children forked, where the process allows it"},
    EnvironmentRow{.name = "NO_COLOR",
                   .field = field<&Environment::no_color>,
                   .help = "a non-empty value keeps colour off under\n"
                           "--color auto",
                   .default_value = "colour when standard output is a terminal"},
    EnvironmentRow{.name = kBacktraceVariable,
                   .help = "any value but \"\" and \"0\": a failure report\n"
                           "shows the stack from the failed check down to\n"
                           "the test, with files and lines when addr2line\n"
                           "is on the PATH; \"full\": every frame",
                   .default_value = "no backtrace; the first failure tells how to get one"},
    EnvironmentRow{.name = kTimeLimitVariables[index_of(TestKind::unit)],
                   .field = time_limit<TestKind::unit>,
                   .help = "\"WARN_MS,CRITICAL_MS\": the time limits, in\n"
                           "milliseconds, of unit, integration,\n"
                           "documentation and other tests for --report-time\n"
                           "and --ensure-time (defaults: unit {SERVICE_TEST_TIME_UNIT}; the\n"
                           "others {SERVICE_TEST_TIME_INTEGRATION})",
                   .default_value = kDefaultLimitText<TestKind::unit>.view()},
    EnvironmentRow{.name = kTimeLimitVariables[index_of(TestKind::integration)],
                   .field = time_limit<TestKind::integration>,
                   .default_value = kDefaultLimitText<TestKind::integration>.view()},
    EnvironmentRow{.name = kTimeLimitVariables[index_of(TestKind::documentation)],
                   .field = time_limit<TestKind::documentation>,
                   .default_value = kDefaultLimitText<TestKind::documentation>.view()},
    EnvironmentRow{.name = kTimeLimitVariables[index_of(TestKind::unspecified)],
                   .field = time_limit<TestKind::unspecified>,
                   .default_value = kDefaultLimitText<TestKind::unspecified>.view()},
    EnvironmentRow{.name = kTotalShardsVariable,
                   .field = field<&Environment::total_shards>,
                   .help = "the number of shards and the shard to run,\n"
                           "from 0; both or neither",
                   .default_value = "the whole selection"},
    EnvironmentRow{.name = kShardIndexVariable,
                   .field = field<&Environment::shard_index>,
                   .default_value = "the whole selection"},
    EnvironmentRow{.name = "TEST_SHARD_STATUS_FILE",
                   .field = field<&Environment::shard_status_file>,
                   .help = "created (or touched) before anything runs, to\n"
                           "acknowledge that the executable shards",
                   .default_value = "no file"},
    EnvironmentRow{.name = kTestOnlyVariable,
                   .field = field<&Environment::test_only>,
                   .help = "a filter, used when the command line gives none",
                   .default_value = "no filter"},
    EnvironmentRow{.name = "XML_OUTPUT_FILE",
                   .field = field<&Environment::xml_output_file>,
                   .help = "the run's JUnit report is also written there,\n"
                           "whatever --format says",
                   .default_value = "no file"},
    EnvironmentRow{.name = "TEST_PREMATURE_EXIT_FILE",
                   .field = field<&Environment::premature_exit_file>,
                   .help = "created before the first test starts, removed\n"
                           "when the run ends: left behind, it tells that\n"
                           "the process ended half-way",
                   .default_value = "no file"},
    EnvironmentRow{.name = "TEST_WARNINGS_OUTPUT_FILE",
                   .field = field<&Environment::warnings_output_file>,
                   .help = "the harness's warnings are also appended there",
                   .default_value = "no file"},
};
// clang-format on

}  // namespace

// The table has static storage, so the span and pointers to its rows stay valid for the whole run.
std::span<const EnvironmentRow> environment_table() { return kEnvironmentTable; }

// Groups rows by position alone; the entries are views into the table, not copies. Each row lands
// in exactly one entry and no entry is empty, which append_variables in help.cpp relies on when it
// reads the first row.
std::vector<std::span<const EnvironmentRow>> environment_entries() {
  const std::span<const EnvironmentRow> table = kEnvironmentTable;
  std::vector<std::span<const EnvironmentRow>> entries;
  std::size_t first = 0;
  while (first < table.size()) {
    // Starting one past `first` gives the entry at least one row and makes the outer loop advance.
    // From the unit time limit at index 6, `end` passes three rows without help and stops at 10,
    // TEST_TOTAL_SHARDS, so the entry has 10 - 6 = 4 rows.
    std::size_t end = first + 1;
    while (end < table.size() && table[end].help.empty()) ++end;
    entries.push_back(table.subspan(first, end - first));
    first = end;
  }
  return entries;
}

// Compares characters, not pointers, and is case-sensitive. Each row must set its name, since a
// string_view cannot be built from a null pointer.
const EnvironmentRow* environment_row(std::string_view name) {
  for (const EnvironmentRow& row : kEnvironmentTable) {
    if (std::string_view(row.name) == name) return &row;
  }
  return nullptr;
}

const char* time_limit_variable(TestKind kind) { return kTimeLimitVariables[index_of(kind)]; }

// Goes through the text once from left to right. Defaults are appended to `out` and not scanned
// again, so braces inside a default would come out unchanged.
std::string with_defaults(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    const auto open = text.find('{');
    // In "unit {SERVICE_TEST_TIME_UNIT}; the", `open` is 5 and `close` is 28, so the name is the
    // 28 - 5 - 1 = 22 characters from position 6.
    const auto close = text.find('}', open);
    // With no brace left, or one that is never closed, the loop stops and the rest is copied as it
    // stands after it.
    if (open == std::string_view::npos || close == std::string_view::npos) break;
    out += text.substr(0, open);
    // The lookup is dereferenced directly, which is why each braced name must have a row: renaming
    // a variable means changing the help texts that mention it too.
    out += environment_row(text.substr(open + 1, close - open - 1))->default_value;
    text.remove_prefix(close + 1);
  }
  out += text;
  return out;
}

}  // namespace harness::internal
