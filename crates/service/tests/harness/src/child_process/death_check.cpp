#include "child_process/death_check.hpp"

#include <cxxabi.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <typeinfo>
#include <variant>

#include "child_process/child_record.hpp"
#include "outcome/test_context.hpp"
#include "outcome/test_invocation.hpp"
#include "platform/backtrace.hpp"
#include "platform/sanitized_build.hpp"
#include "platform/signal_safe.hpp"
#include "platform/signal_text.hpp"
#include "platform/start_signals.hpp"
#include "platform/system_error.hpp"
#include "process/spawn_plan.hpp"
#include "service/fatal/fatal_error.hpp"
#include "service/harness/death_checks.hpp"
#include "service/harness/diagnostic_text.hpp"
#include "text/result.hpp"

namespace harness::internal {
namespace {

// The child's target, set before its test runs: the outcomes of the death
// checks before the one to run, and where its events go; target_set is
// false in a process that is no death check's child.
constinit bool target_set = false;
std::string target_earlier;
constinit int target_fd = -1;
constinit std::array<char, 32> target_token{};
constinit std::size_t target_token_size = 0;

std::string_view target_token_text() { return {target_token.data(), target_token_size}; }

// Async-signal-safe, as a sanitizer's report may send one from anywhere.
void send_event(DeathEvent event, std::string_view text) noexcept {
  if (target_fd < 0) return;
  char header[kDeathEventHeaderRoom];
  const std::size_t size = death_event_header(header, target_token_text(), event, text.size());
  write_raw(target_fd, header, size);
  write_raw(target_fd, text.data(), text.size());
}

// What the statement threw, inside the handler: its type, and what it says.
std::string thrown_text() {
  const std::type_info* type = abi::__cxa_current_exception_type();
  std::string text = type != nullptr ? demangle(type->name()) : "an unknown exception";
  try {
    throw;
  } catch (const service::FatalError& error) {
    text += ": " + quoted_text(error.message());
  } catch (const std::exception& error) {
    text += ": " + quoted_text(error.what());
  } catch (...) {
  }
  return text;
}

[[noreturn]] void run_statement_here(void (*run)(void*), void* statement) {
  send_event(DeathEvent::reached, {});
  // A signal the statement is to die of leaves no core behind.
  const rlimit no_core{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);
  const std::string marker = std::string(target_token_text()) + '\n';
  write_raw(STDERR_FILENO, marker.data(), marker.size());
  try {
    run(statement);
    send_event(DeathEvent::returned, {});
  } catch (...) {
    send_event(DeathEvent::threw, thrown_text());
  }
  // Nothing after the statement runs: not the rest of the body, nor what
  // exit() would run.
  ::_exit(kDeathStatementReturnedStatus);
}

// What the child left behind.
struct ChildEnd {
  int status = -1;  // as wait4 gives it
  DeathEvents events;
  std::string statement_errors;  // what the statement wrote to standard error
};

// The child's sanitizers, should the build have them: the fatal signals are
// the statement's to die of, and a process that ends abruptly leaks by
// design. Added to what the variables say already, which the later setting
// of a flag overrides.
void leave_the_end_to_the_statement(service::SpawnPlan& plan) {
  constexpr std::string_view kSignals =
      "handle_segv=0:handle_sigbus=0:handle_abort=0:handle_sigill=0:handle_sigfpe=0";
  const auto add = [&plan](const char* variable, std::string_view flags) {
    const char* given = std::getenv(variable);
    std::string value = given != nullptr ? std::string(given) + ':' : std::string();
    plan.environment_variable(variable, value += flags);
  };
  add("ASAN_OPTIONS", std::string(kSignals) + ":detect_leaks=0");
  add("TSAN_OPTIONS", kSignals);
  add("UBSAN_OPTIONS", kSignals);
}

// The statement's standard error: what follows the last line of the token
// alone, or all of it when there is none.
std::string statement_errors(std::string_view errors, std::string_view token) {
  const std::string marker = std::string(token) + '\n';
  const auto at = errors.rfind(marker);
  return std::string(at == std::string_view::npos ? errors : errors.substr(at + marker.size()));
}

Result<ChildEnd> run_child(const TestDescriptor& test, std::string_view earlier) {
  const std::string token = draw_token();
  service::SpawnPlan plan("/proc/self/exe",
                          child_arguments(program_invocation_name, ::getpid(), test.name, earlier));
  plan.null_device({STDIN_FILENO, STDOUT_FILENO})
      .output_pipe({STDERR_FILENO})
      .output_pipe({kRecordFd})
      .environment_variable(kParentVariable, parent_variable_value(::getpid(), token))
      .signal_mask(start_signal_mask());
  if (kSanitizedBuild) leave_the_end_to_the_statement(plan);
  auto spawned = plan.spawn();
  if (const auto* failure = std::get_if<service::SpawnFailure>(&spawned)) {
    return system_error(failure->error);
  }
  auto& process = std::get<service::Process>(spawned);
  service::ProcessOutput output = process.read_until_end(std::nullopt);
  ChildEnd end;
  end.status = process.wait().status;
  end.events = decode_death_events(output.texts.back(), token);
  end.statement_errors = statement_errors(output.texts.front(), token);
  return end;
}

bool ended_as(const detail::ProcessEnding& ending, int status) {
  if (ending.kind == detail::ProcessEnding::Kind::exit) {
    return WIFEXITED(status) && WEXITSTATUS(status) == ending.value;
  }
  return WIFSIGNALED(status) && WTERMSIG(status) == ending.value;
}

// The report's first line: what the check looked for.
std::string report_head(const detail::ProcessEnding& ending) {
  std::string report = "assertion `statement ";
  report += ending.kind == detail::ProcessEnding::Kind::exit
                ? "exits with status " + std::to_string(ending.value)
                : "dies of " + signal_description(ending.value);
  if (!ending.text.empty()) {
    report += " and writes " + quoted_text(ending.text) + " to standard error";
  }
  report += "` failed\n";
  return report;
}

}  // namespace

int run_for_death_check(const TestDescriptor& test, int record_fd, std::string_view token,
                        std::string_view earlier) {
  target_token_size = token.copy(target_token.data(), target_token.size());
  target_fd = record_fd;
  target_earlier = earlier;
  target_set = true;
  OwnTestContext context(test, false, {});
  (void)invoke_test(test);
  (void)context.close();
  return kDeathCheckNotReachedStatus;
}

}  // namespace harness::internal

namespace harness::detail {
namespace {

using internal::ChildEnd;

std::string death_check_report(std::string_view statement, const ProcessEnding& ending,
                               std::string_view ended, const ChildEnd* end) {
  std::string report = internal::report_head(ending);
  report += " statement: ";
  report += statement;
  report += "\n     ended: ";
  report += ended;
  if (end != nullptr && end->events.sanitizer) report += "\n sanitizer: " + *end->events.sanitizer;
  if (end != nullptr && (!ending.text.empty() || !end->statement_errors.empty())) {
    report += "\n    stderr: " + quoted_text(end->statement_errors);
  }
  return report;
}

// How the child's end reads in the report.
std::string ended_text(const ChildEnd& end) {
  if (!end.events.reached) {
    return internal::how_process_ended(end.status) +
           " before it reached the check: the test's body took another way there";
  }
  if (end.events.threw) return "did not end the process: the statement threw " + *end.events.threw;
  if (end.events.returned) return "did not end the process: the statement returned";
  return internal::how_process_ended(end.status);
}

CheckOutcome judged(std::string_view statement, const ProcessEnding& ending, const ChildEnd& end) {
  const bool ended = end.events.reached && !end.events.returned && !end.events.threw;
  const bool holds = ended && !end.events.sanitizer && internal::ended_as(ending, end.status) &&
                     end.statement_errors.find(ending.text) != std::string::npos;
  if (holds) return std::nullopt;
  return death_check_report(statement, ending, ended_text(end), &end);
}

// In a death check's child, the check that comes after `number` others:
// those before its own come out as in the parent, without running, and one
// past it stands inside its statement.
CheckOutcome in_death_child(std::size_t number, void (*run)(void*), void* statement,
                            std::string_view statement_text, const ProcessEnding& ending) {
  const std::string& earlier = internal::target_earlier;
  if (number < earlier.size()) {
    if (earlier[number] == 'h') return std::nullopt;
    return death_check_report(statement_text, ending, "failed in the test's own process", nullptr);
  }
  if (number == earlier.size()) internal::run_statement_here(run, statement);
  return death_check_report(statement_text, ending,
                            "not run: a death check within another's statement does not run",
                            nullptr);
}

// The check run in a child of its own, for the test whose death checks
// before it came out as `earlier` says.
CheckOutcome run_in_child(const TestDescriptor& test, std::string_view earlier,
                          std::string_view statement_text, const ProcessEnding& ending) {
  auto end = internal::run_child(test, earlier);
  if (!end) {
    return death_check_report(statement_text, ending,
                              "not run: its process could not be started: " + end.error().message,
                              nullptr);
  }
  return judged(statement_text, ending, *end);
}

}  // namespace

CheckOutcome ends_process(void (*run)(void*), void* statement, std::string_view statement_text,
                          const ProcessEnding& ending) {
  const internal::ThreadBinding& binding = internal::this_threads_binding;
  if (binding.context == nullptr || !binding.owner) {
    return death_check_report(statement_text, ending,
                              "not run: a death check runs on its test's own thread only", nullptr);
  }
  std::string& earlier = binding.context->death_check_outcomes();
  const std::size_t number = earlier.size();
  if (internal::target_set) {
    earlier += 'h';
    return in_death_child(number, run, statement, statement_text, ending);
  }
  CheckOutcome outcome = run_in_child(binding.context->test(), earlier, statement_text, ending);
  earlier += outcome ? 'f' : 'h';
  return outcome;
}

}  // namespace harness::detail

// The sanitizers call this with the summary line of every report they make,
// and print it themselves unless a program defines it: here it is printed
// as theirs is, and a death check's child tells its parent.
// NOLINTNEXTLINE(bugprone-reserved-identifier,readability-identifier-naming)
extern "C" void __sanitizer_report_error_summary(const char* summary);
// NOLINTNEXTLINE(bugprone-reserved-identifier,readability-identifier-naming)
extern "C" void __sanitizer_report_error_summary(const char* summary) {
  const std::size_t size = std::strlen(summary);
  harness::internal::write_raw(STDERR_FILENO, summary, size);
  harness::internal::write_raw(STDERR_FILENO, "\n", 1);
  harness::internal::send_event(harness::internal::DeathEvent::sanitizer, {summary, size});
}
