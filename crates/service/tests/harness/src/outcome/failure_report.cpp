/*
 * Builds a failure report as text and writes it to the calling thread's error stream. Writing goes
 * through failure_report_of_this_thread, which settles the hint and the thread number, then
 * through the two formatters, which depend only on their arguments.
 */
#include "outcome/failure_report.hpp"

#include <sys/syscall.h>
#include <unistd.h>

#include "outcome/backtrace_hint.hpp"
#include "outcome/error_stream.hpp"

namespace harness::internal {

std::string location_text(const service::SourceLocation& location) {
  return std::string(location.file) + ':' + std::to_string(location.line) + ':' +
         std::to_string(location.column);
}

std::string format_failure_lines(std::string_view thread_name, unsigned long thread_number,
                                 std::string_view location, std::string_view text) {
  std::string out = "\nthread '";
  out += thread_name;
  out += "' (";
  out += std::to_string(thread_number);
  out += ") failed";
  if (!location.empty()) (out += " at ") += location;
  out += ":\n";
  out += text;
  out += '\n';
  return out;
}

std::string format_failure_report(const FailureReport& report, unsigned long thread_number,
                                  bool first_failure) {
  // The temporary location string lives until this full expression ends, long enough for the view
  // passed on.
  std::string out =
      format_failure_lines(report.thread_name, thread_number,
                           report.location ? location_text(*report.location) : "", report.text);
  if (!report.backtrace.empty()) {
    out += report.backtrace;
  } else if (first_failure && report.offer_backtrace_hint) {
    out += backtrace_hint();
  }
  return out;
}

std::string failure_report_of_this_thread(const FailureReport& report) {
  // The claim comes last because it can succeed only once: a report that has a backtrace or offers
  // no hint must not use it up.
  const bool first =
      report.offer_backtrace_hint && report.backtrace.empty() && claim_hint_for_report();
  // The kernel's thread id, not the pthread handle.
  const auto thread_number = static_cast<unsigned long>(::syscall(SYS_gettid));
  return format_failure_report(report, thread_number, first);
}

void write_failure_report(const FailureReport& report) {
  write_to_error_stream(failure_report_of_this_thread(report));
}

}  // namespace harness::internal
