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

std::string file_name(std::string_view path) {
  const auto slash = path.find_last_of('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The settings of a run (not of a list), or the first that cannot be used.
std::optional<SetupError> resolve_run(const Options& options, const Environment& environment,
                                      RunConfig& config) {
  auto threads = worker_threads(options, environment);
  if (auto* error = std::get_if<SetupError>(&threads)) return std::move(*error);
  config.runner.worker_threads =
      usable_width(std::get<std::size_t>(threads), config.selection.tests.size());
  config.runner.capture = capture_enabled(options, environment);
  config.runner.fail_fast = options.fail_fast;
  config.isolation = isolation(options, environment);
  config.style.color = color_enabled(options, environment, config.runner.capture);
  config.style.show_output = options.show_output;
  config.runner.keep_passed_output = options.show_output;
  if (options.report_time || options.ensure_time) {
    auto limits = time_limits(environment);
    if (auto* error = std::get_if<SetupError>(&limits)) return std::move(*error);
    config.style.report_time = std::get<TimeLimits>(limits);
    if (options.ensure_time) config.runner.enforced_time_limits = config.style.report_time;
  }
  if (options.shuffle) {
    const std::uint64_t seed = options.shuffle_seed.value_or(
        environment.draw_seed != nullptr ? environment.draw_seed() : 0);
    shuffle_selection(config.selection, seed);
  }
  config.log_path = options.logfile;
  config.files.premature_exit = environment.premature_exit_file;
  config.files.xml_report = environment.xml_output_file;
  return std::nullopt;
}

// The shard that `index` of `total` names, or why they name none.
std::variant<Shard, std::string> shard_of(std::string_view index, std::string_view total) {
  const auto parsed_index = parse_whole_number(index);
  const auto parsed_total = parse_whole_number(total);
  if (const auto* error = std::get_if<NumberError>(&parsed_index)) {
    return number_error_text(*error, "the index");
  }
  if (const auto* error = std::get_if<NumberError>(&parsed_total)) {
    return number_error_text(*error, "the total");
  }
  const Shard shard{std::get<std::uint64_t>(parsed_index), std::get<std::uint64_t>(parsed_total)};
  if (shard.total == 0) return std::string("the total is 0");
  if (shard.index >= shard.total) return std::string("the index is not below the total");
  return shard;
}

std::string shown_variable(const char* name, const std::optional<std::string>& value) {
  return std::string(name) + (value ? " is '" + escape_invalid_utf8(*value) + "'" : " is not set");
}

std::variant<Shard, SetupError> shard_of_variables(const Environment& environment) {
  const auto& index = environment.shard_index;
  const auto& total = environment.total_shards;
  if (!index && !total) return Shard{};
  const std::string given = shown_variable(kShardIndexVariable, index) + " and " +
                            shown_variable(kTotalShardsVariable, total) + ": ";
  if (!index || !total) return SetupError{given + "set both or neither"};
  auto parsed = shard_of(*index, *total);
  if (auto* problem = std::get_if<std::string>(&parsed)) return SetupError{given + *problem};
  return std::get<Shard>(parsed);
}

// The filters, then the shard, then the tests they choose.
std::optional<SetupError> resolve_selection(const Options& options, const Environment& environment,
                                            Registry registry, RunConfig& config) {
  auto filters = test_filters(options, environment);
  if (auto* error = std::get_if<SetupError>(&filters)) return std::move(*error);
  const auto chosen_shard = shard(options, environment);
  if (const auto* error = std::get_if<SetupError>(&chosen_shard)) return *error;
  SelectionCriteria criteria = selection_criteria(options);
  criteria.filters = std::move(std::get<std::vector<std::string>>(filters));
  config.selection = select_tests(registry, criteria, std::get<Shard>(chosen_shard));
  return std::nullopt;
}

}  // namespace

std::variant<RunConfig, SetupError> resolve(const Options& options, const Environment& environment,
                                            Registry registry) {
  RunConfig config;
  config.list_only = options.list;
  config.format = options.report_format();
  config.suite_name = file_name(options.program_path);
  if (auto error = resolve_selection(options, environment, registry, config)) {
    return std::move(*error);
  }
  config.files.shard_status = environment.shard_status_file;
  if (config.list_only) return config;
  if (auto error = resolve_run(options, environment, config)) return std::move(*error);
  return config;
}

std::variant<std::vector<std::string>, SetupError> test_filters(const Options& options,
                                                                const Environment& environment) {
  if (!options.filters.empty() || !environment.test_only) return options.filters;
  const std::string& filter = *environment.test_only;
  if (!is_valid_utf8(filter)) {
    return SetupError{std::string(kTestOnlyVariable) +
                      " is not valid UTF-8: " + escape_invalid_utf8(filter)};
  }
  return std::vector<std::string>{filter};
}

std::variant<Shard, SetupError> shard(const Options& options, const Environment& environment) {
  if (!options.shard) return shard_of_variables(environment);
  const std::string_view text = *options.shard;
  const auto slash = text.find('/');
  auto parsed = slash == std::string_view::npos
                    ? std::variant<Shard, std::string>(std::string("expected INDEX/TOTAL"))
                    : shard_of(text.substr(0, slash), text.substr(slash + 1));
  if (auto* problem = std::get_if<std::string>(&parsed)) {
    return SetupError{"argument for --shard is '" + std::string(text) + "': " + *problem};
  }
  return std::get<Shard>(parsed);
}

std::variant<std::size_t, SetupError> worker_threads(const Options& options,
                                                     const Environment& environment) {
  if (options.test_threads) return *options.test_threads;
  if (!environment.test_threads) return environment.available_parallelism;
  const std::string& text = *environment.test_threads;
  const auto parsed = parse_whole_number(text);
  const auto* value = std::get_if<std::uint64_t>(&parsed);
  if (value == nullptr || *value == 0 || *value > SIZE_MAX) {
    return SetupError{std::string(kThreadsVariable) +
                      " must be a positive whole number, but it is '" + escape_invalid_utf8(text) +
                      "'"};
  }
  return static_cast<std::size_t>(*value);
}

std::size_t usable_width(std::size_t requested, std::size_t tests) {
  constexpr std::size_t kSideBySide = 2;
  if (requested <= kSideBySide) return requested;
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
  if (options.force_run_in_process) return Isolation::in_process;
  const bool asked = environment.isolate && *environment.isolate != "0";
  return options.isolate || asked || environment.isolation_build ? Isolation::child_processes
                                                                 : Isolation::in_process;
}

std::variant<TimeLimits, SetupError> time_limits(const Environment& environment) {
  TimeLimits limits;
  for (const TestKind kind : kTestKinds) {
    const auto& text = environment.time_limits[static_cast<std::size_t>(kind)];
    if (!text) continue;
    auto parsed = parse_time_limit(*text);
    if (const auto* reason = std::get_if<std::string>(&parsed)) {
      return SetupError{std::string(time_limit_variable(kind)) + " is '" +
                        escape_invalid_utf8(*text) + "': " + *reason};
    }
    limits.of(kind) = std::get<TimeLimit>(parsed);
  }
  return limits;
}

}  // namespace harness::internal
