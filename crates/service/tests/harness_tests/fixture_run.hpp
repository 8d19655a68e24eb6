// FixtureRun: a fixture executable started as a user starts it, for the
// tests of what a whole run does; and fixture_command(), the command line
// that runs a fixture's tests on threads or in child processes, in any
// build.
//
// The fixture's standard output and error are read through pipes, or
// through one pipe, in the order written, when its errors go with its
// output. It starts with no signal blocked and the stop signals and SIGPIPE
// at their default actions, whatever the process that runs the test was
// started with (a background job of a shell that is not interactive starts
// with SIGINT ignored), so that the signals a test sends or a write to a
// closed pipe raises do what they do under a terminal.
//
// Include it from one source file of a test executable; it needs the
// SERVICE_ISOLATE_TESTS definition of the build. One thread per run.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "process/spawn_plan.hpp"
#include "service/harness/checks.hpp"

namespace fixture {

enum class Tests { on_threads, in_child_processes };

// `fixture` with `arguments`, its tests where `tests` says: in child
// processes by default in the isolation build and with --isolate in any
// other, on threads with --force-run-in-process.
inline std::vector<std::string> fixture_command(const char* fixture, Tests tests,
                                                std::vector<std::string> arguments) {
  if (tests == Tests::on_threads) {
    arguments.insert(arguments.begin(), {"-Zunstable-options", "--force-run-in-process"});
  } else if (!SERVICE_ISOLATE_TESTS) {
    arguments.insert(arguments.begin(), {"-Zunstable-options", "--isolate"});
  }
  arguments.insert(arguments.begin(), fixture);
  return arguments;
}

class FixtureRun {
 public:
  enum class Errors { apart, with_output };

  // Starts `command`, its program first, with `variables` ("NAME=VALUE")
  // set.
  explicit FixtureRun(const std::vector<std::string>& command, Errors errors = Errors::apart,
                      const std::vector<std::pair<std::string, std::string>>& variables = {})
      : process_(start(command, errors, variables)) {}

  [[nodiscard]] pid_t pid() const { return process_.id(); }

  struct Ended {
    std::string out;
    std::string err;
    int status = 0;
  };

  // Reads both pipes until the fixture has ended, then reaps it; a fixture
  // still running after a minute fails the test (and is killed), rather
  // than holding it up for ever.
  Ended finish() {
    service::ProcessOutput output =
        process_.read_until_end(std::chrono::steady_clock::now() + std::chrono::minutes(1));
    CHECK(output.end == service::ReadEnd::child_ended);
    Ended ended;
    ended.out = std::move(output.texts.front());
    if (output.texts.size() > 1) ended.err = std::move(output.texts[1]);
    ended.status = process_.wait().status;
    return ended;
  }

 private:
  static service::Process start(const std::vector<std::string>& command, Errors errors,
                                const std::vector<std::pair<std::string, std::string>>& variables) {
    service::SpawnPlan plan(command.front(), command);
    sigset_t none;
    sigemptyset(&none);
    plan.signal_mask(none).default_signals({SIGINT, SIGTERM, SIGHUP, SIGPIPE});
    for (const auto& [name, value] : variables) plan.environment_variable(name, value);
    if (errors == Errors::apart) {
      plan.output_pipe({STDOUT_FILENO}).output_pipe({STDERR_FILENO});
    } else {
      plan.output_pipe({STDOUT_FILENO, STDERR_FILENO});
    }
    auto spawned = plan.spawn();
    CHECK(std::holds_alternative<service::Process>(spawned));
    return std::get<service::Process>(std::move(spawned));
  }

  service::Process process_;
};

}  // namespace fixture
