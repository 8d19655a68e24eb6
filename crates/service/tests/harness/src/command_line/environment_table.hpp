// The environment table: every variable a harness executable reads, one row
// each. Environment::from_process, the help text (help.cpp) and the
// environment section of docs/command-line.md are all made from it, so a
// variable is declared once: a field in Environment and a row here.
//
// Rows stand in the order the help lists them. A row with an empty `help`
// is described together with the row before it ("TEST_TOTAL_SHARDS,
// TEST_SHARD_INDEX").
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "command_line/environment.hpp"
#include "service/harness/descriptor.hpp"

namespace harness::internal {

// Where Environment::from_process keeps a variable's value.
using EnvironmentField = std::optional<std::string>& (*)(Environment& environment);

struct EnvironmentRow {
  const char* name = nullptr;
  // Null for a variable read where it takes effect (SERVICE_BACKTRACE, by
  // the code that raises failures).
  EnvironmentField field = nullptr;
  // The help's description, its lines broken where the help breaks them;
  // "{NAME}" stands for the default of the variable NAME.
  std::string_view help{};
  // What holds while the variable is unset. For a time limit it is the
  // limits themselves, "WARN_MS,CRITICAL_MS", made from the defaults that
  // TimeLimits starts from (model/time_limits.hpp).
  std::string_view default_value{};
};

inline constexpr const char* kThreadsVariable = "SERVICE_TEST_THREADS";
inline constexpr const char* kShardIndexVariable = "TEST_SHARD_INDEX";
inline constexpr const char* kTotalShardsVariable = "TEST_TOTAL_SHARDS";
inline constexpr const char* kTestOnlyVariable = "TESTBRIDGE_TEST_ONLY";
// Indexed by TestKind, as Environment::time_limits is.
inline constexpr const char* kTimeLimitVariables[] = {
    "SERVICE_TEST_TIME_UNIT", "SERVICE_TEST_TIME_INTEGRATION", "SERVICE_TEST_TIME_DOCTEST",
    "SERVICE_TEST_TIME_UNSPECIFIED"};

std::span<const EnvironmentRow> environment_table();

// The table's entries, as the help lists them: each row with a help of its
// own and the rows after it that have none.
std::vector<std::span<const EnvironmentRow>> environment_entries();

// The row of `name`; null when the table has none.
const EnvironmentRow* environment_row(std::string_view name);

// The variable that sets the time limits of `kind`.
const char* time_limit_variable(TestKind kind);

// `text` with each "{NAME}" replaced by the default of the variable NAME.
// REQUIRES: every NAME braced in `text` has a row.
std::string with_defaults(std::string_view text);

}  // namespace harness::internal
