#include "harness/test_main.hpp"

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <vector>

#include "harness/console_output.hpp"
#include "harness/help.hpp"
#include "harness/list.hpp"
#include "harness/options.hpp"
#include "harness/reporters/make_reporter.hpp"
#include "harness/runner.hpp"
#include "harness/selection.hpp"
#include "harness/worker_count.hpp"

namespace harness {
namespace {

std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

int fail(std::string_view message) {
  std::cerr << "error: " << message << '\n' << std::flush;
  return kExitFailure;
}

// The worker count: --test-threads, else SERVICE_TEST_THREADS, else the
// processors available. Absent with `error` set when the variable is invalid.
std::optional<std::size_t> worker_threads(const Options& options, const Environment& environment,
                                          std::string& error) {
  if (options.test_threads) return options.test_threads;
  if (!environment.test_threads) return environment.available_parallelism;
  const std::string& text = *environment.test_threads;
  std::size_t value = 0;
  bool valid = !text.empty();
  for (const char c : text) {
    if (c < '0' || c > '9' || value > (SIZE_MAX - 9) / 10) {
      valid = false;
      break;
    }
    value = value * 10 + static_cast<std::size_t>(c - '0');
  }
  if (!valid || value == 0) {
    error = std::string(kThreadsVariable) + " must be a positive whole number, but it is '" +
            text + "'";
    return std::nullopt;
  }
  return value;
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

int io_error(const ConsoleOutput& out) {
  return fail("io error when listing tests: " + *out.error());
}

}  // namespace

Environment Environment::from_process() {
  Environment environment;
  environment.test_threads = variable(kThreadsVariable);
  environment.no_capture = variable(kNoCaptureVariable);
  environment.no_color = variable("NO_COLOR");
  environment.stdout_is_terminal = ::isatty(STDOUT_FILENO) == 1;
  environment.available_parallelism = harness::available_parallelism();
  return environment;
}

int run_harness(std::span<const std::string_view> arguments, Registry registry,
                const Environment& environment) {
  ParseResult parsed = parse_command_line(arguments);
  if (const auto* error = std::get_if<CommandLineError>(&parsed)) return fail(error->message);
  const Options& options = std::get<Options>(parsed);

  ConsoleOutput out;
  if (options.help) {
    out.write(help_text(options.program_path));
    return out.error() ? io_error(out) : kExitSuccess;
  }
  std::string threads_error;
  const std::optional<std::size_t> threads = worker_threads(options, environment, threads_error);
  if (!threads) return fail(threads_error);
  if (options.logfile) std::cerr << "warning: `--logfile` is deprecated\n" << std::flush;

  const Selection selection = select_tests(registry, options);
  if (options.list) {
    write_test_list(selection, out);
    return out.error() ? io_error(out) : kExitSuccess;
  }

  RunSettings settings;
  settings.worker_threads = *threads;
  settings.capture = capture_enabled(options, environment);
  settings.fail_fast = options.fail_fast;
  ReportStyle style;
  style.color = color_enabled(options, environment, settings.capture);
  style.show_output = options.show_output;
  style.serial = settings.worker_threads == 1;
  const auto reporter = make_reporter(options.format, out, style);
  const RunSummary summary =
      run_tests(selection, settings, *reporter, [&out] { return out.error().has_value(); });
  if (out.error()) return io_error(out);
  return summary.all_passed() ? kExitSuccess : kExitFailure;
}

int test_main(int argc, char** argv, Registry registry) {
  // A closed pipe on standard output is a write error to report, not a
  // signal that ends the process unannounced.
  std::signal(SIGPIPE, SIG_IGN);
  std::vector<std::string_view> arguments(argv, argv + argc);
  return run_harness(arguments, registry, Environment::from_process());
}

}  // namespace harness
