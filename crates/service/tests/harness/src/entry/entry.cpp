#include "entry/entry.hpp"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <vector>

#include "child_process/child_process_executor.hpp"
#include "child_process/test_child.hpp"
#include "command_line/help.hpp"
#include "command_line/options.hpp"
#include "command_line/resolve.hpp"
#include "entry/bound_registry.hpp"
#include "entry/output_files.hpp"
#include "entry/unregistered_tests.hpp"
#include "in_process/in_process_executor.hpp"
#include "platform/backtrace.hpp"
#include "platform/start_signals.hpp"
#include "reporters/console_output.hpp"
#include "reporters/fan_out_reporter.hpp"
#include "reporters/junit_reporter.hpp"
#include "reporters/log_reporter.hpp"
#include "reporters/report_formats.hpp"
#include "reporters/test_list.hpp"
#include "reporters/uncaptured_notes.hpp"
#include "running/runner.hpp"
#include "service/harness/test_main.hpp"
#include "text/utf8.hpp"

namespace harness::internal {
namespace {

// Shows `message` after "error: " on standard error; the exit status of a
// run that stops there.
int fail(std::string_view message) {
  std::cerr << "error: " << message << '\n' << std::flush;
  return kExitFailure;
}

int fail(const Error& error) { return fail(error.message); }

// "cannot DOING 'PATH': REASON", REASON being the message of `reason`.
Error file_error(std::string_view doing, const std::string& path, const Error& reason) {
  return {"cannot " + std::string(doing) + " '" + escape_invalid_utf8(path) +
          "': " + reason.message};
}

// Where `path` lies, found and checked before any test runs, so that neither
// a test that changes the working directory nor a path that cannot be
// written is found out only once the tests are over; the error naming what
// `doing` cannot do otherwise.
Result<FilePlace> writable_place(std::string_view doing, const std::string& path) {
  auto place = place_of(path);
  if (!place) return file_error(doing, path, place.error());
  if (const auto writable = check_writable(*place); !writable) {
    return file_error(doing, path, writable.error());
  }
  return place;
}

// What becomes of a touched file once the run is over.
enum class Afterwards { kept, removed };

// The place of `path`, checked as writable_place checks it (and, for a file
// to be removed at the end, that it may be), with the file made there or
// brought up to date; the error naming what `doing` cannot do otherwise.
Result<FilePlace> touched_place(std::string_view doing, const std::string& path,
                                Afterwards afterwards) {
  auto place = writable_place(doing, path);
  if (!place) return place;
  if (afterwards == Afterwards::removed) {
    if (const auto removable = check_removable(*place); !removable) {
      return file_error(doing, path, removable.error());
    }
  }
  if (const auto touched = touch_file(*place); !touched) {
    return file_error(doing, path, touched.error());
  }
  return place;
}

// Each of `errors` shown; the exit status when there was one.
std::optional<int> fail_all(const std::vector<Error>& errors) {
  for (const Error& error : errors) fail(error);
  return errors.empty() ? std::nullopt : std::optional<int>(kExitFailure);
}

// The warnings on standard error and, when a build system asks for them,
// appended to its warnings file; the error that stopped them.
Result<void> warn(const std::vector<std::string>& warnings,
                  const std::optional<std::string>& warnings_file) {
  std::string lines;
  for (const std::string& warning : warnings) {
    std::cerr << "warning: " << warning << '\n' << std::flush;
    lines += warning + '\n';
  }
  if (!warnings_file || lines.empty()) return {};
  if (const auto appended = append_to_file(*warnings_file, lines); !appended) {
    return file_error("write the warnings file", *warnings_file, appended.error());
  }
  return {};
}

// "io error when listing tests: REASON", should the console have refused a write.
std::optional<Error> console_error(const ConsoleOutput& out) {
  if (out.status()) return std::nullopt;
  return Error{"io error when listing tests: " + out.status().error().message};
}

// The exit status of a listing (or the help) once written.
int listed(const ConsoleOutput& out) {
  const auto error = console_error(out);
  return error ? fail(*error) : kExitSuccess;
}

constexpr std::string_view kWriteTheXmlReport = "write the XML report";

// The reports of a run: the console's, with capture off the notes after
// tests' output on standard error, and the log file and the XML report when
// they are asked for. Its members refer to each other, so it stays where it
// was made.
class Reports {
 public:
  Reports(const RunConfig& config, ConsoleOutput& out)
      : config_(config), out_(out),
        console_(config.format->make(out, config.style, config.suite_name)) {
    if (!config.runner.capture) reporters_.push_back(&notes_.emplace(error_out_));
    reporters_.push_back(console_.get());
  }
  Reports(const Reports&) = delete;
  Reports& operator=(const Reports&) = delete;

  // Opens the log file and makes the XML report's file ready, with the
  // directories that lead to it; the error when either cannot be had.
  Result<void> open() {
    if (const auto& log_path = config_.log_path) {
      auto opened = open_truncated(*log_path);
      if (!opened) return file_error("open the log file", *log_path, opened.error());
      log_file_ = std::move(opened).value();
      log_path_ = escape_invalid_utf8(*log_path);
      reporters_.push_back(&log_reporter_.emplace(log_out_.emplace(log_file_.get())));
    }
    if (const auto& xml_path = config_.files.xml_report) {
      // A build system names the report's place, and may name it in a
      // directory it has not made: made here, for the report alone.
      if (const auto made = make_missing_directories(*xml_path); !made) {
        return file_error(kWriteTheXmlReport, *xml_path, made.error());
      }
      auto place = place_of(*xml_path);
      if (!place) return file_error(kWriteTheXmlReport, *xml_path, place.error());
      auto prepared = prepare_whole_file(*place);
      if (!prepared) return file_error(kWriteTheXmlReport, *xml_path, prepared.error());
      xml_file_.emplace(std::move(prepared).value());
      reporters_.push_back(&xml_reporter_.emplace(xml_, config_.style, config_.suite_name));
    }
    return {};
  }

  [[nodiscard]] const std::vector<Reporter*>& reporters() const { return reporters_; }

  // Once the run is over: writes the XML report, and gives the errors of
  // writing any report.
  [[nodiscard]] std::vector<Error> finish() {
    std::vector<Error> errors;
    if (auto error = console_error(out_)) errors.push_back(std::move(*error));
    if (log_out_ && !log_out_->status()) {
      errors.push_back({"io error when writing the log file '" + log_path_ +
                        "': " + log_out_->status().error().message});
    }
    // Empty when the run was stopped before its end, with no report to give.
    if (xml_file_ && !xml_.text().empty()) {
      if (const auto written = xml_file_->write(xml_.text()); !written) {
        errors.push_back(
            file_error(kWriteTheXmlReport, *config_.files.xml_report, written.error()));
      }
    }
    return errors;
  }

 private:
  const RunConfig& config_;
  ConsoleOutput& out_;
  std::unique_ptr<Reporter> console_;
  ConsoleOutput error_out_{stderr};
  std::optional<UncapturedNotes> notes_;
  std::vector<Reporter*> reporters_;
  FileStream log_file_{nullptr, &std::fclose};
  std::string log_path_;  // as messages show it
  std::optional<ConsoleOutput> log_out_;
  std::optional<LogReporter> log_reporter_;
  StringOutput xml_;
  std::optional<PreparedFile> xml_file_;
  std::optional<JunitReporter> xml_reporter_;
};

// Servers enough to make children as fast as the processors can: a fork
// takes a server a small part of a test's life, and each one more is a
// process that idles through the run. Each server is itself a fork, made
// before its first child: one for every two tests at most, since a server
// that makes one child only costs as much time as it saves.
constexpr std::size_t kMostForkServers = 8;

std::size_t fork_servers(const RunConfig& config) {
  const std::size_t tests = config.selection.tests.size();
  if (!config.fork_children || tests == 0) return 0;
  return std::min(
      {kMostForkServers, config.runner.worker_threads, std::max<std::size_t>(1, tests / 2)});
}

std::unique_ptr<TestExecutor> make_executor(const RunConfig& config, Registry registry) {
  if (config.isolation == Isolation::child_processes) {
    return std::make_unique<ChildProcessExecutor>(ChildProcessSettings{
        .capture = config.runner.capture,
        .enforced_time_limits = config.runner.enforced_time_limits,
        .fork_servers = fork_servers(config),
        .registry = registry,
    });
  }
  return std::make_unique<InProcessExecutor>(config.runner.capture, config.runner.worker_threads,
                                             config.selection.tests.size());
}

int run(const RunConfig& config, Registry registry, ConsoleOutput& out) {
  Reports reports(config, out);
  if (const auto opened = reports.open(); !opened) return fail(opened.error());
  FanOutReporter reporter(reports.reporters());

  const auto& premature_exit = config.files.premature_exit;
  std::optional<FilePlace> premature_place;
  if (premature_exit) {
    auto place =
        touched_place("create the premature-exit file", *premature_exit, Afterwards::removed);
    if (!place) return fail(place.error());
    premature_place = std::move(place).value();
  }
  const auto executor = make_executor(config, registry);
  const RunSummary summary = run_tests(config.selection, config.runner, *executor, reporter,
                                       [&out] { return !out.status().ok(); });
  auto errors = reports.finish();
  // Whatever the verdicts, the run has come to its end: only a process that
  // stops half-way leaves the file behind.
  if (premature_place) {
    if (const auto removed = remove_file(*premature_place); !removed) {
      errors.push_back(
          file_error("remove the premature-exit file", *premature_exit, removed.error()));
    }
  }
  if (auto status = fail_all(errors)) return *status;
  return summary.all_passed() ? kExitSuccess : kExitFailure;
}

}  // namespace

int run_harness(std::span<const std::string_view> arguments, Registry registry,
                const Environment& environment, TestDefinitions defined) {
  const ParseResult parsed = parse_command_line(arguments);
  if (!parsed) return fail(parsed.error());
  const Options& options = *parsed;

  ConsoleOutput out;
  if (options.help) {
    out.write(help_text(options.program_path));
    return listed(out);
  }
  if (const auto missing = unregistered_tests(defined, registry); !missing.empty()) {
    return fail(unregistered_tests_message(missing));
  }
  if (const auto warned = warn(option_warnings(options), environment.warnings_output_file);
      !warned) {
    return fail(warned.error());
  }

  const auto resolved = resolve(options, environment, registry);
  if (!resolved) return fail(resolved.error());
  const RunConfig& config = *resolved;

  // Told before anything runs, so that a build system can trust the shard.
  if (const auto& status_file = config.files.shard_status) {
    const auto place = touched_place("touch the shard status file", *status_file, Afterwards::kept);
    if (!place) return fail(place.error());
  }
  if (config.list_only) {
    write_test_list(config.selection, *config.format, out);
    return listed(out);
  }
  return run(config, registry, out);
}

int test_main(int argc, char** argv, Registry registry, TestDefinitions defined) {
  // Before any thread starts: what every test gets back.
  remember_start_signals();
  // Before any test runs, in this process and in a test's child alike, so
  // that every fatal error a test raises carries its stack when asked to.
  record_backtraces_of_raises();
  try {
    const auto bound = bind_registry(registry, defined);
    if (!bound) return fail(bound.error());
    std::vector<std::string_view> arguments(argv, argv + argc);
    // A child is started only by a run that checked its registry.
    if (const auto status = run_as_test_child(arguments, bound->entries())) return *status;
    // A closed pipe on standard output is a write error to report, not a
    // signal that ends the process unannounced: blocked on the harness's
    // threads only, so that the tests see it as the process got it.
    block_broken_pipe_signal();
    return run_harness(arguments, bound->entries(), Environment::from_process(), defined);
  } catch (const std::exception& error) {
    // Only the harness's own work can get here (tests' failures never leave
    // the runner): memory ran out while setting up or reporting.
    return fail(error.what());
  }
}

}  // namespace harness::internal
