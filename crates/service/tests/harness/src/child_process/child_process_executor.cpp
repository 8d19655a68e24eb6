#include "child_process/child_process_executor.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "child_process/child_record.hpp"
#include "outcome/failure_report.hpp"
#include "platform/start_signals.hpp"
#include "platform/system_error.hpp"
#include "process/spawn_plan.hpp"

namespace harness::internal {
namespace {

using Clock = std::chrono::steady_clock;

Error start_failure(int error) {
  return {"could not start the test's process: " + system_error(error).message};
}

// What the child left behind once it has ended.
struct Leavings {
  std::string output;
  std::string record;
  bool stopped_at_limit = false;
  int status = 0;  // as wait4 gives it
  Clock::duration elapsed{};
};

class RunningChild final : public RunningTest {
 public:
  RunningChild(const TestDescriptor& test, const ChildProcessSettings& settings,
               std::string_view token, service::Process process, Clock::time_point started)
      : test_(test), settings_(settings), token_(token), started_(started),
        process_(std::move(process)), pid_(process_.id()), registration_(pid_, test) {}

  TestEnd wait() override {
    Leavings leavings;
    collect(leavings);
    leavings.status = reap();
    leavings.elapsed = Clock::now() - started_;
    return end_from(std::move(leavings));
  }

 private:
  [[nodiscard]] std::optional<Clock::time_point> deadline() const {
    if (!settings_.enforced_time_limits) return std::nullopt;
    return started_ + settings_.enforced_time_limits->critical_from(test_.kind);
  }

  // Reads the pipes until the child has ended, killing it at its deadline.
  void collect(Leavings& leavings) {
    service::ProcessOutput read = process_.read_until_end(deadline());
    leavings.stopped_at_limit = read.end == service::ReadEnd::killed_at_deadline;
    if (settings_.capture) leavings.output = std::move(read.texts.front());
    leavings.record = std::move(read.texts.back());
  }

  // Waits without reaping, ends the registration while the zombie still
  // holds the process id, then reaps.
  int reap() {
    process_.await_end();
    registration_.release();
    return process_.wait().status;
  }

  // The facts: the record, when one came whole, stands for the body.
  [[nodiscard]] TestEnd end_from(Leavings leavings) const {
    TestEnd end;
    end.test = &test_;
    end.captured_output = std::move(leavings.output);
    end.elapsed = leavings.elapsed;
    end.process_status = leavings.status;
    end.stopped_at_limit = leavings.stopped_at_limit;
    std::optional<ChildRecord> record = decode_record(leavings.record, token_);
    end.record_closed = !record && WIFEXITED(leavings.status) &&
                        WEXITSTATUS(leavings.status) == kRecordClosedStatus;
    if (record) {
      const bool failed = !record->passed && !record->skipped;
      if (settings_.capture && failed) keep_failure_report(*record, end.captured_output);
      end.wants_backtrace_hint = record->wants_backtrace_hint;
      end.body = TimedInvocation{body_of(std::move(*record)), record->duration};
    }
    return end;
  }

  static InvocationResult body_of(ChildRecord&& record) {
    InvocationResult body;
    body.passed = record.passed;
    if (record.skipped) {
      body.skipped = true;
      body.skip_reason = std::move(record.failure_message);
    } else {
      body.failure_message = std::move(record.failure_message);
      body.failure_location = std::move(record.failure_location);
    }
    return body;
  }

  // A failed test's report, which the child wrote on the output pipe, is
  // lost when the test closed its standard output and error (or sent them
  // elsewhere): then it is made again from the failure's text and place in
  // the record, for every report to show. Output that holds the failure's
  // text holds its report.
  void keep_failure_report(const ChildRecord& record, std::string& output) const {
    if (output.find(record.failure_message) != std::string::npos) return;
    output += format_failure_lines(test_.name, static_cast<unsigned long>(pid_),
                                   record.failure_location, record.failure_message);
  }

  const TestDescriptor& test_;
  const ChildProcessSettings& settings_;
  std::string_view token_;
  Clock::time_point started_;
  service::Process process_;
  pid_t pid_;  // the child's, and its test thread's number
  ChildRegistration registration_;
};

}  // namespace

ChildProcessExecutor::ChildProcessExecutor(ChildProcessSettings settings)
    : settings_(std::move(settings)),
      program_name_(settings_.executable == "/proc/self/exe" ? program_invocation_name
                                                             : settings_.executable),
      token_(draw_token()),
      servers_(settings_.executable == "/proc/self/exe" ? settings_.registry : Registry{}, token_,
               settings_.fork_servers) {}

// The child spawned: standard input from /dev/null, standard output and
// error together on one pipe (unless capture is off), the record on a pipe
// of its own.
std::variant<service::Process, service::SpawnFailure> ChildProcessExecutor::spawn(
    const TestDescriptor& test) const {
  service::SpawnPlan plan(settings_.executable,
                          child_arguments(program_name_, ::getpid(), test.name));
  plan.null_device({STDIN_FILENO})
      .environment_variable(kParentVariable, parent_variable_value(::getpid(), token_));
  if (settings_.capture) plan.output_pipe({STDOUT_FILENO, STDERR_FILENO});
  // Whatever the starting thread blocks, the test starts with the signals
  // blocked that the run was started with.
  plan.output_pipe({kRecordFd}).signal_mask(start_signal_mask());
  return plan.spawn();
}

Started ChildProcessExecutor::start(const TestDescriptor& test) {
  // Until its registration, which needs its process id, a stop still names it.
  const ChildStarting starting(test);
  const auto started = Clock::now();
  std::variant<service::Process, service::SpawnFailure> made = service::SpawnFailure{};
  if (auto forked = servers_.start(test, settings_.capture)) {
    made = std::move(*forked);
  } else {
    made = spawn(test);
  }
  if (const auto* failure = std::get_if<service::SpawnFailure>(&made)) {
    return start_failure(failure->error);
  }
  try {
    return std::make_unique<RunningChild>(test, settings_, token_,
                                          std::move(std::get<service::Process>(made)), started);
  } catch (const std::bad_alloc&) {
    // The child, not handed on, is killed and reaped as `made` goes.
    return start_failure(ENOMEM);
  }
}

}  // namespace harness::internal
