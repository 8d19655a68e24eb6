/*
 * Turns parsed options and the environment into a RunConfig, or into the first SetupError met.
 * resolve fills in what a list and a run share, then resolve_run adds the settings of a run. In
 * the helpers an explicit command-line choice is looked at before the environment. The environment
 * comes in as an argument, so the values can be supplied by the caller.
 */
#include "harness/internal/resolve.hpp"

#include <cstdint>

#include "harness/internal/shuffle.hpp"
#include "harness/internal/utf8.hpp"
#include "harness/internal/whole_number.hpp"

namespace harness::internal {
namespace {

std::string file_name(std::string_view path) {
  const auto slash = path.find_last_of('/');
  // "out/bin/unit" gives "unit"; a path without a slash is returned whole.
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The settings of a run (not of a list), or the first that cannot be used.
std::optional<SetupError> resolve_run(const Options& options, const Environment& environment,
                                      RunConfig& config) {
  auto threads = worker_threads(options, environment);
  if (auto* error = std::get_if<SetupError>(&threads)) return std::move(*error);
  config.runner.worker_threads = std::get<std::size_t>(threads);
  config.runner.capture = capture_enabled(options, environment);
  config.runner.fail_fast = options.fail_fast;
  // Colour depends on the capture setting, so capture must be resolved first.
  config.style.color = color_enabled(options, environment, config.runner.capture);
  config.style.show_output = options.show_output;
  config.runner.keep_passed_output = options.show_output;
  if (options.report_time || options.ensure_time) {
    auto limits = time_limits(environment);
    if (auto* error = std::get_if<SetupError>(&limits)) return std::move(*error);
    config.style.report_time = std::get<TimeLimits>(limits);
    // Enforcing limits also turns on the reporting of times, since report_time is set for either
    // option. The runner gets a copy of the same limits, so the report and the enforcement agree.
    if (options.ensure_time) config.runner.enforced_time_limits = config.style.report_time;
  }
  if (options.shuffle) {
    // A seed given on the command line wins over a drawn one; without a draw function the seed is
    // 0.
    const std::uint64_t seed = options.shuffle_seed.value_or(
        environment.draw_seed != nullptr ? environment.draw_seed() : 0);
    // Shuffling reorders the selection in place, so the tests must have been selected before.
    shuffle_selection(config.selection, seed);
  }
  config.log_path = options.logfile;
  return std::nullopt;
}

}  // namespace

std::variant<RunConfig, SetupError> resolve(const Options& options, const Environment& environment,
                                            Registry registry) {
  RunConfig config;
  config.list_only = options.list;
  config.format = options.report_format();
  config.suite_name = file_name(options.program_path);
  config.selection = select_tests(registry, options);
  // A list returns before the run settings are read, so a bad thread count or time limit in the
  // environment does not stop it.
  if (config.list_only) return config;
  if (auto error = resolve_run(options, environment, config)) return std::move(*error);
  return config;
}

std::variant<std::size_t, SetupError> worker_threads(const Options& options,
                                                     const Environment& environment) {
  // The option comes first, then the variable, then the available parallelism. A bad variable is
  // therefore no error when the option is given.
  if (options.test_threads) return *options.test_threads;
  if (!environment.test_threads) return environment.available_parallelism;
  const std::string& text = *environment.test_threads;
  const auto parsed = parse_whole_number(text);
  const auto* value = std::get_if<std::uint64_t>(&parsed);
  // Zero is refused because a run needs at least one worker, and the upper bound keeps the cast
  // below from cutting the value off where size_t is narrower than 64 bits. "4" gives 4, while "0"
  // and "four" give the error.
  if (value == nullptr || *value == 0 || *value > SIZE_MAX) {
    return SetupError{std::string(kThreadsVariable) +
                      " must be a positive whole number, but it is '" + escape_invalid_utf8(text) +
                      "'"};
  }
  return static_cast<std::size_t>(*value);
}

bool capture_enabled(const Options& options, const Environment& environment) {
  if (options.no_capture) return false;
  // Only an unset variable or exactly "0" keeps capture on; an empty value turns it off.
  return !environment.no_capture || *environment.no_capture == "0";
}

bool color_enabled(const Options& options, const Environment& environment, bool capture) {
  switch (options.color) {
    case ColorChoice::always: return true;
    case ColorChoice::never: return false;
    case ColorChoice::automatic: break;
  }
  // An empty value counts as unset here, unlike in capture_enabled.
  const bool no_color = environment.no_color && !environment.no_color->empty();
  return capture && environment.stdout_is_terminal && !no_color;
}

std::variant<TimeLimits, SetupError> time_limits(const Environment& environment) {
  TimeLimits limits;
  for (const TestKind kind : kTestKinds) {
    // The kind's numeric value is the index, so the order of the enumerators must match the order
    // of the array.
    const auto& text = environment.time_limits[static_cast<std::size_t>(kind)];
    // A kind without a variable keeps the limit that TimeLimits starts with.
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
