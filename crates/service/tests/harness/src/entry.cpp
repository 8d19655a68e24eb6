/*
 * Runs the test program from its arguments to its exit status. test_main guards the process and
 * hands over to run_harness, which parses the options, resolves them against the environment and
 * registry, and then prints help, lists the tests or calls run. Errors at any stage go through
 * fail, which prints them on standard error and gives the failure status. Console write errors are
 * kept in the shared ConsoleOutput and checked once the writing is over.
 */
#include "harness/internal/entry.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>
#include <memory>
#include <vector>

#include "harness/internal/console_output.hpp"
#include "harness/internal/help.hpp"
#include "harness/internal/options.hpp"
#include "harness/internal/reporters/fan_out_reporter.hpp"
#include "harness/internal/reporters/log_reporter.hpp"
#include "harness/internal/reporters/make_reporter.hpp"
#include "harness/internal/reporters/test_list.hpp"
#include "harness/internal/resolve.hpp"
#include "harness/internal/runner.hpp"
#include "harness/internal/utf8.hpp"
#include "harness/test_main.hpp"

namespace harness::internal {
namespace {

int fail(std::string_view message) {
  std::cerr << "error: " << message << '\n' << std::flush;
  return kExitFailure;
}

void warn(std::string_view message) { std::cerr << "warning: " << message << '\n' << std::flush; }

// The exit status of a listing (or the help) once written.
int listed(const ConsoleOutput& out) {
  return out.error() ? fail("io error when listing tests: " + *out.error()) : kExitSuccess;
}

// The log file, created or truncated. The path is used as given: nothing
// expands or interprets it.
struct LogFile {
  // A null stream is never passed to fclose, so a LogFile that failed to open can be destroyed as
  // it is.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> stream{nullptr, &std::fclose};
  std::string shown_path;
};

std::variant<std::unique_ptr<LogFile>, SetupError> open_log(const std::string& path) {
  auto log = std::make_unique<LogFile>();
  log->shown_path = escape_invalid_utf8(path);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  // Once fdopen succeeds the stream owns the descriptor, and fclose closes both.
  if (fd >= 0) log->stream.reset(::fdopen(fd, "w"));
  if (!log->stream) {
    // Saved before close, which may overwrite errno and so change the reason shown.
    const int code = errno;
    if (fd >= 0) ::close(fd);
    return SetupError{"cannot open the log file '" + log->shown_path + "': " + std::strerror(code)};
  }
  return log;
}

// The log is opened before any test runs, so a bad path fails at once. Opening it also discards
// the contents of an earlier log.
int run(const RunConfig& config, ConsoleOutput& out) {
  std::unique_ptr<LogFile> log;
  if (config.log_path) {
    auto opened = open_log(*config.log_path);
    if (auto* error = std::get_if<SetupError>(&opened)) return fail(error->message);
    log = std::move(std::get<std::unique_ptr<LogFile>>(opened));
  }
  const auto report = make_reporter(config.format, out, config.style, config.suite_name);
  // Both are built in place and referred to by address: the reporter writes to log_out, which
  // writes to the stream in log. Declared in this order, they are destroyed in reverse, each
  // before what it uses.
  std::optional<ConsoleOutput> log_out;
  std::optional<LogReporter> log_reporter;
  std::vector<Reporter*> reporters{report.get()};
  if (log) {
    log_out.emplace(log->stream.get());
    reporters.push_back(&log_reporter.emplace(*log_out));
  }
  FanOutReporter reporter(std::move(reporters));
  const RunSummary summary = run_tests(config.selection, config.runner, reporter,
                                       [&out] { return out.error().has_value(); });
  // Write errors come before the verdict: a run whose tests all passed still fails when its report
  // could not be written. A console error hides a log error.
  if (out.error()) return fail("io error when listing tests: " + *out.error());
  if (log_out && log_out->error()) {
    return fail("io error when writing the log file '" + log->shown_path +
                "': " + *log_out->error());
  }
  return summary.all_passed() ? kExitSuccess : kExitFailure;
}

}  // namespace

int run_harness(std::span<const std::string_view> arguments, Registry registry,
                const Environment& environment) {
  const ParseResult parsed = parse_command_line(arguments);
  if (const auto* error = std::get_if<CommandLineError>(&parsed)) return fail(error->message);
  // Refers into parsed, which therefore has to stay alive until the end of the function.
  const Options& options = std::get<Options>(parsed);

  ConsoleOutput out;
  // Help comes before the warnings and resolve, so it works even where the environment or the
  // selection would be refused.
  if (options.help) {
    out.write(help_text(options.program_path));
    return listed(out);
  }
  for (const std::string& warning : option_warnings(options)) warn(warning);

  const auto resolved = resolve(options, environment, registry);
  if (const auto* error = std::get_if<SetupError>(&resolved)) return fail(error->message);
  const RunConfig& config = std::get<RunConfig>(resolved);

  // A listing returns before run, so it neither creates nor truncates the log file.
  if (config.list_only) {
    write_test_list(config.selection, config.format, out);
    return listed(out);
  }
  return run(config, out);
}

}  // namespace harness::internal

namespace harness {

int test_main(int argc, char** argv, Registry registry) {
  // A closed pipe on standard output is a write error to report, not a
  // signal that ends the process unannounced.
  std::signal(SIGPIPE, SIG_IGN);
  try {
    // The views point into argv without copying it.
    std::vector<std::string_view> arguments(argv, argv + argc);
    return internal::run_harness(arguments, registry, internal::Environment::from_process());
  } catch (const std::exception& error) {
    // Only the harness's own work can get here (tests' failures never leave
    // the runner): memory ran out while setting up or reporting.
    return internal::fail(error.what());
  }
}

}  // namespace harness
