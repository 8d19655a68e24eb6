/*
 * Formats a test's failure report and writes it through the buffer behind std::cerr, settling on
 * the way whether it carries the backtrace hint. That choice rests on state shared by all threads
 * of the process: a claim that succeeds once and two flags for holding the hint back.
 * hold_back_backtrace_hint() must run before the first report to keep the hint out of all of them.
 */
#include "running/failure_report.hpp"

#include <sys/syscall.h>
#include <unistd.h>

#include <iostream>

#include "fatal/backtrace.hpp"

namespace harness::internal {

std::string format_failure_report(const FailureReport& report, unsigned long thread_number,
                                  bool first_failure) {
  std::string out = "\nthread '";
  out += report.thread_name;
  out += "' (";
  out += std::to_string(thread_number);
  out += ") failed";
  if (report.location) {
    out += " at ";
    out += report.location->file;
    out += ':';
    out += std::to_string(report.location->line);
    out += ':';
    out += std::to_string(report.location->column);
  }
  out += ":\n";
  out += report.text;
  out += '\n';
  // A recorded backtrace rules out the hint even when first_failure is true.
  if (!report.backtrace.empty()) {
    out += report.backtrace;
  } else if (first_failure && report.offer_backtrace_hint) {
    out += backtrace_hint();
  }
  return out;
}

namespace {
BacktraceHintClaim process_hint;
std::atomic<bool> hint_held_back{false};
std::atomic<bool> hint_wanted{false};
}  // namespace

void write_failure_report(const FailureReport& report) {
  const bool wants_hint = report.offer_backtrace_hint && report.backtrace.empty();
  if (wants_hint && hint_held_back.load(std::memory_order_relaxed)) {
    hint_wanted.store(true, std::memory_order_relaxed);
  }
  // claim() comes last so that short-circuiting leaves it unspent: a failure with a backtrace, or
  // one that offers no hint, does not use up the hint for a later failure.
  const bool first =
      wants_hint && !hint_held_back.load(std::memory_order_relaxed) && process_hint.claim();
  const auto thread_number = static_cast<unsigned long>(::syscall(SYS_gettid));
  write_to_error_stream(format_failure_report(report, thread_number, first));
}

std::string backtrace_hint() {
  return std::string("note: set ") + service::kBacktraceVariable +
         "=1 in the environment to show a backtrace of the failure\n";
}

void hold_back_backtrace_hint() { hint_held_back.store(true, std::memory_order_relaxed); }

bool backtrace_hint_held_back() { return hint_wanted.load(std::memory_order_relaxed); }

void write_to_error_stream(std::string_view text) {
  std::ostream out(std::cerr.rdbuf());
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.flush();
}

}  // namespace harness::internal
