/*
 * Turns the options, the environment and the registry into one RunConfig, or into the first Error
 * met on the way. The selection is settled first, because the worker count is capped by the number
 * of selected tests and a shuffle reorders them; a list stops there, and a run goes on to its own
 * settings. An option such as --shard or --test-threads is tried before its variable, which then
 * goes unread. shard_of gives only a reason, and its two callers put what was given in front of
 * it.
 */
#include "command_line/resolve.hpp"

#include <algorithm>
#include <cstdint>

#include "command_line/environment_table.hpp"
#include "command_line/selection.hpp"
#include "command_line/shuffle.hpp"
#include "model/test_kinds.hpp"
#include "text/numbers.hpp"
#include "text/utf8.hpp"

namespace harness::internal {
namespace {

// Without a slash the whole path is the name: both "out/run_tests" and "run_tests" give
// "run_tests". A path that ends in a slash gives an empty name.
std::string file_name(std::string_view path) {
  const auto slash = path.find_last_of('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The settings of a run (not of a list), or the first that cannot be used.
Result<void> resolve_run(const Options& options, const Environment& environment,
                         RunConfig& config) {
  const auto threads = worker_threads(options, environment);
  if (!threads) return threads.error();
  // Needs the selection already in place: the cap is the number of tests left after filters and
  // shard.
  config.runner.worker_threads = usable_width(*threads, config.selection.tests.size());
  config.runner.capture = capture_enabled(options, environment);
  config.runner.fail_fast = options.fail_fast;
  config.isolation = isolation(options, environment);
  // Forking is the default; a variable set to something other than "0" turns it off.
  config.fork_children = !environment.spawn_children || *environment.spawn_children == "0";
  // Reads the capture setting decided above, so capture has to be resolved before colour.
  config.style.color = color_enabled(options, environment, config.runner.capture);
  config.style.show_output = options.show_output;
  config.runner.keep_passed_output = options.show_output;
  // The limits are read only when one of these options asks for them, so a malformed limit
  // variable cannot fail a run that does not use it. Enforcing implies reporting: --ensure-time
  // alone also turns the reported times on.
  if (options.report_time || options.ensure_time) {
    const auto limits = time_limits(environment);
    if (!limits) return limits.error();
    config.style.report_time = true;
    config.runner.reported_time_limits = *limits;
    if (options.ensure_time) config.runner.enforced_time_limits = *limits;
  }
  if (options.shuffle) {
    // The seed given wins; without one a seed is drawn, and a null draw_seed falls back to 0,
    // which gives the same order each time. The argument of value_or is evaluated first, so
    // draw_seed is called even when its result is not used.
    const std::uint64_t seed = options.shuffle_seed.value_or(
        environment.draw_seed != nullptr ? environment.draw_seed() : 0);
    // Comes after the shard is cut, so shuffling changes the order within this shard but not which
    // tests belong to it.
    shuffle_selection(config.selection, seed);
  }
  config.log_path = options.logfile;
  config.files.premature_exit = environment.premature_exit_file;
  config.files.xml_report = environment.xml_output_file;
  return {};
}

// The shard that `index` of `total` names, or the error that says why they
// name none.
Result<Shard> shard_of(std::string_view index, std::string_view total) {
  const auto parsed_index = parse_whole_number(index, "the index");
  if (!parsed_index) return parsed_index.error();
  const auto parsed_total = parse_whole_number(total, "the total");
  if (!parsed_total) return parsed_total.error();
  const Shard shard{*parsed_index, *parsed_total};
  // Checked before the index, since no index is below 0 and "0/0" would otherwise be blamed on its
  // index. With a total of 3 the indexes 0 to 2 pass and 3 is refused.
  if (shard.total == 0) return Error{"the total is 0"};
  if (shard.index >= shard.total) return Error{"the index is not below the total"};
  return shard;
}

// The value is escaped because an environment variable can hold bytes that are not valid UTF-8,
// and this text ends up in an error message.
std::string shown_variable(const char* name, const std::optional<std::string>& value) {
  return std::string(name) + (value ? " is '" + escape_invalid_utf8(*value) + "'" : " is not set");
}

Result<Shard> shard_of_variables(const Environment& environment) {
  const auto& index = environment.shard_index;
  const auto& total = environment.total_shards;
  // Neither variable set means no sharding was asked for, which is not an error; just one of them
  // set is.
  if (!index && !total) return Shard{};
  const std::string given = shown_variable(kShardIndexVariable, index) + " and " +
                            shown_variable(kTotalShardsVariable, total) + ": ";
  if (!index || !total) return Error{given + "set both or neither"};
  const auto parsed = shard_of(*index, *total);
  if (!parsed) return Error{given + parsed.error().message};
  return *parsed;
}

// The filters, then the shard, then the tests they choose.
Result<void> resolve_selection(const Options& options, const Environment& environment,
                               Registry registry, RunConfig& config) {
  auto filters = test_filters(options, environment);
  if (!filters) return filters.error();
  const auto chosen_shard = shard(options, environment);
  if (!chosen_shard) return chosen_shard.error();
  SelectionCriteria criteria = selection_criteria(options);
  // selection_criteria knows only the command line's filters, so they are replaced by the resolved
  // ones, which may come from the environment. Without this line a filter given by variable would
  // be checked and then ignored.
  criteria.filters = std::move(filters).value();
  config.selection = select_tests(registry, criteria, *chosen_shard);
  return {};
}

}  // namespace

Result<RunConfig> resolve(const Options& options, const Environment& environment,
                          Registry registry) {
  RunConfig config;
  config.list_only = options.list;
  config.format = &options.report_format();
  config.suite_name = file_name(options.program_path);
  if (auto chosen = resolve_selection(options, environment, registry, config); !chosen) {
    return std::move(chosen).error();
  }
  // Set before the list returns, because a list reports its shard status too; the other two files
  // are set only for a run.
  config.files.shard_status = environment.shard_status_file;
  if (config.list_only) return config;
  if (auto settled = resolve_run(options, environment, config); !settled) {
    return std::move(settled).error();
  }
  return config;
}

Result<std::vector<std::string>> test_filters(const Options& options,
                                              const Environment& environment) {
  // Filters on the command line replace the variable rather than add to it, and its text is then
  // not even checked for valid UTF-8.
  if (!options.filters.empty() || !environment.test_only) return options.filters;
  const std::string& filter = *environment.test_only;
  if (!is_valid_utf8(filter)) {
    return Error{std::string(kTestOnlyVariable) +
                 " is not valid UTF-8: " + escape_invalid_utf8(filter)};
  }
  return std::vector<std::string>{filter};
}

Result<Shard> shard(const Options& options, const Environment& environment) {
  if (!options.shard) return shard_of_variables(environment);
  const std::string_view text = *options.shard;
  // Splits at the first slash: "1/4" gives index 1 and total 4, the second of four shards, while a
  // further slash stays in the text of the total.
  const auto slash = text.find('/');
  const auto parsed = slash == std::string_view::npos
                          ? Result<Shard>(Error{"expected INDEX/TOTAL"})
                          : shard_of(text.substr(0, slash), text.substr(slash + 1));
  if (!parsed) {
    return Error{"argument for --shard is '" + std::string(text) + "': " + parsed.error().message};
  }
  return *parsed;
}

Result<std::size_t> worker_threads(const Options& options, const Environment& environment) {
  if (options.test_threads) return *options.test_threads;
  if (!environment.test_threads) return environment.available_parallelism;
  const std::string& text = *environment.test_threads;
  const auto value = parse_whole_number(text);
  // The upper bound matters where size_t is narrower than the parsed number: the cast below would
  // silently drop the high bits and could even yield 0.
  if (!value || *value == 0 || *value > SIZE_MAX) {
    return Error{std::string(kThreadsVariable) + " must be a positive whole number, but it is '" +
                 escape_invalid_utf8(text) + "'"};
  }
  return static_cast<std::size_t>(*value);
}

std::size_t usable_width(std::size_t requested, std::size_t tests) {
  constexpr std::size_t kSideBySide = 2;
  if (requested <= kSideBySide) return requested;
  // With 8 requested, 3 tests give 3, and a single test or none gives 2 rather than 1. Requests of
  // 1 or 2 have already returned unchanged.
  return std::min(requested, std::max(tests, kSideBySide));
}

bool capture_enabled(const Options& options, const Environment& environment) {
  if (options.no_capture) return false;
  return !environment.no_capture || *environment.no_capture == "0";
}

bool color_enabled(const Options& options, const Environment& environment, bool capture) {
  switch (options.color) {
    case ColorChoice::always: return true;
    case ColorChoice::never: return false;
    case ColorChoice::automatic: break;
  }
  const bool no_color = environment.no_color && !environment.no_color->empty();
  return capture && environment.stdout_is_terminal && !no_color;
}

Isolation isolation(const Options& options, const Environment& environment) {
  // Tested first, so it also beats --isolate when both options are given.
  if (options.force_run_in_process) return Isolation::in_process;
  const bool asked = environment.isolate && *environment.isolate != "0";
  return options.isolate || asked || environment.isolation_build ? Isolation::child_processes
                                                                 : Isolation::in_process;
}

Result<TimeLimits> time_limits(const Environment& environment) {
  TimeLimits limits;
  for (const TestKind kind : kTestKinds) {
    // The kind's enum value is the index, so the environment's array must hold its entries in the
    // order of the TestKind values.
    const auto& text = environment.time_limits[static_cast<std::size_t>(kind)];
    // An unset variable leaves the default that TimeLimits was built with.
    if (!text) continue;
    const auto parsed = parse_time_limit(*text);
    if (!parsed) {
      return Error{std::string(time_limit_variable(kind)) + " is '" + escape_invalid_utf8(*text) +
                   "': " + parsed.error().message};
    }
    limits.of(kind) = *parsed;
  }
  return limits;
}

}  // namespace harness::internal
