/*
 * Turns a command line into a test run and an exit status. run_harness parses the arguments,
 * answers help and list requests itself, and otherwise has prepare fill a RunPlan that run then
 * carries out. Setup errors come back as values and are printed through fail, which also supplies
 * the failure status; test_main wraps all this and catches exceptions. The selection must be in
 * the plan before prepare, which may shuffle it, and the plan must outlive the reporters that
 * write to its log.
 */
#include "harness/test_main.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>
#include <memory>
#include <vector>

#include "harness/console_output.hpp"
#include "harness/help.hpp"
#include "harness/list.hpp"
#include "harness/options.hpp"
#include "harness/reporters/log_reporter.hpp"
#include "harness/reporters/make_reporter.hpp"
#include "harness/runner.hpp"
#include "harness/selection.hpp"
#include "harness/shuffle.hpp"
#include "harness/time_limits.hpp"
#include "harness/utf8.hpp"

namespace harness {
namespace {

int fail(std::string_view message) {
  std::cerr << "error: " << message << '\n' << std::flush;
  return kExitFailure;
}

// Call only once out.error() holds a value, as it is dereferenced unchecked.
int io_error(const ConsoleOutput& out) {
  return fail("io error when listing tests: " + *out.error());
}

// The log file, created or truncated. The path is used as given: nothing
// expands or interprets it.
struct LogFile {
  // Owns the stream: fclose runs when the LogFile goes away, and is not called on a null pointer.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> stream{nullptr, &std::fclose};
  std::string shown_path;
};

std::variant<std::unique_ptr<LogFile>, SetupError> open_log(const std::string& path) {
  auto log = std::make_unique<LogFile>();
  // Only messages use the escaped form; the file is opened under the path as given.
  log->shown_path = escape_invalid_utf8(path);
  // O_CLOEXEC keeps the descriptor from passing to a program started by exec.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  // Once fdopen succeeds the stream owns fd, and fclose closes both. If it fails, fd is still open
  // and is closed below.
  if (fd >= 0) log->stream.reset(::fdopen(fd, "w"));
  if (!log->stream) {
    // Saved at once, because close may overwrite errno before the message is built.
    const int code = errno;
    if (fd >= 0) ::close(fd);
    return SetupError{"cannot open the log file '" + log->shown_path +
                      "': " + std::strerror(code)};
  }
  return log;
}

// The part after the last slash: "build/tests" gives "tests", and a path without a slash is
// returned whole.
std::string file_name(std::string_view path) {
  const auto slash = path.find_last_of('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Fails a passed test that ran over the critical limit of its kind.
std::function<void(TestResult&)> time_enforcement(const TimeLimits& limits, bool capture) {
  // Captures copies, so the returned function does not depend on the caller's limits staying
  // alive.
  return [limits, capture](TestResult& result) {
    // A test that already failed keeps its own verdict and message, however long it took.
    if (result.verdict != Verdict::passed ||
        limits.classify(result.test->kind, result.duration) != TimeClass::critical) {
      return;
    }
    const TestKind kind = result.test->kind;
    result.verdict = Verdict::failed;
    result.failure_message = "the test took " + seconds_text(result.duration) +
                             ", over the critical time limit of " +
                             seconds_text(limits.of(kind).critical) + " for " +
                             std::string(kind_name(kind)) + " tests";
    // Like the test's own output: into its captured output, or, without
    // capture, straight to the console.
    const std::string note = "note: " + result.failure_message + '\n';
    if (capture) {
      result.captured_output += note;
    } else {
      std::cerr << note << std::flush;
    }
  };
}

// Everything a run needs beyond the options, once validated.
struct RunPlan {
  Selection selection;
  RunSettings settings;
  ReportStyle style;
  std::unique_ptr<LogFile> log;
};

// Fills the plan and returns nothing on success, or the first error met. After an error the plan
// may be half filled and must not be run.
std::optional<SetupError> prepare(const Options& options, const Environment& environment,
                                  RunPlan& plan) {
  auto threads = worker_threads(options, environment);
  if (auto* error = std::get_if<SetupError>(&threads)) return std::move(*error);
  plan.settings.worker_threads = std::get<std::size_t>(threads);
  // Set before the colour choice and the time enforcement below, which both read it.
  plan.settings.capture = capture_enabled(options, environment);
  plan.settings.fail_fast = options.fail_fast;
  plan.style.color = color_enabled(options, environment, plan.settings.capture);
  plan.style.show_output = options.show_output;
  plan.style.serial = plan.settings.worker_threads == 1;
  // Enforcing limits needs them as much as reporting does, so either option loads them, and the
  // style then holds them in both cases.
  if (options.report_time || options.ensure_time) {
    auto limits = time_limits(environment);
    if (auto* error = std::get_if<SetupError>(&limits)) return std::move(*error);
    plan.style.report_time = std::get<TimeLimits>(limits);
    if (options.ensure_time) plan.settings.review = time_enforcement(*plan.style.report_time, plan.settings.capture);
  }
  if (options.shuffle) shuffle_selection(plan.selection, options.shuffle_seed.value_or(draw_seed()));
  // The log is opened last, so an invalid setting found above does not truncate an existing file.
  if (options.logfile) {
    auto log = open_log(*options.logfile);
    if (auto* error = std::get_if<SetupError>(&log)) return std::move(*error);
    plan.log = std::move(std::get<std::unique_ptr<LogFile>>(log));
  }
  return std::nullopt;
}

int run(const Options& options, RunPlan& plan, ConsoleOutput& out) {
  const auto report = make_reporter(options.format, out, plan.style, file_name(options.program_path));
  // Both are declared out here because reporters keeps a plain pointer to the log reporter, which
  // in turn writes through log_out. Being declared first, log_out is also destroyed after it.
  std::optional<ConsoleOutput> log_out;
  std::optional<LogReporter> log_reporter;
  std::vector<Reporter*> reporters{report.get()};
  if (plan.log) {
    log_out.emplace(plan.log->stream.get());
    reporters.push_back(&log_reporter.emplace(*log_out));
  }
  FanOutReporter reporter(std::move(reporters));
  const RunSummary summary = run_tests(plan.selection, plan.settings, reporter,
                                       [&out] { return out.error().has_value(); });
  // Output errors outrank the test results: even if every test passed, a report that could not be
  // written gives the failure status. Standard output is looked at before the log.
  if (out.error()) return io_error(out);
  if (log_out && log_out->error()) {
    return fail("io error when writing the log file '" + plan.log->shown_path +
                "': " + *log_out->error());
  }
  return summary.all_passed() ? kExitSuccess : kExitFailure;
}

}  // namespace

int run_harness(std::span<const std::string_view> arguments, Registry registry,
                const Environment& environment) {
  ParseResult parsed = parse_command_line(arguments);
  if (const auto* error = std::get_if<CommandLineError>(&parsed)) return fail(error->message);
  // Refers into parsed, which must therefore stay alive and unchanged until the run ends.
  const Options& options = std::get<Options>(parsed);

  ConsoleOutput out;
  if (options.help) {
    out.write(help_text(options.program_path));
    return out.error() ? io_error(out) : kExitSuccess;
  }
  // Goes to standard error, which keeps it out of the report or list on standard output.
  if (options.logfile) std::cerr << "warning: `--logfile` is deprecated\n" << std::flush;

  RunPlan plan;
  plan.selection = select_tests(registry, options);
  // Listing returns before prepare, so it neither reads the run settings nor creates a log file.
  if (options.list) {
    write_test_list(plan.selection, options.format, out);
    return out.error() ? io_error(out) : kExitSuccess;
  }
  if (auto error = prepare(options, environment, plan)) return fail(error->message);
  return run(options, plan, out);
}

int test_main(int argc, char** argv, Registry registry) {
  // A closed pipe on standard output is a write error to report, not a
  // signal that ends the process unannounced.
  std::signal(SIGPIPE, SIG_IGN);
  try {
    // The views point into argv and copy no text, so the strings must last for the whole run.
    std::vector<std::string_view> arguments(argv, argv + argc);
    return run_harness(arguments, registry, Environment::from_process());
  } catch (const std::exception& error) {
    // Only the harness's own work can get here (tests' failures never leave
    // the runner): memory ran out while setting up or reporting.
    return fail(error.what());
  }
}

}  // namespace harness
