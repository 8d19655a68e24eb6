#include "child_process/test_child.hpp"

#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <iostream>

#include "harness/test_main.hpp"
#include "running/failure_report.hpp"
#include "running/test_invocation.hpp"
#include "running/thread_name.hpp"
#include "text/whole_number.hpp"

namespace harness::internal {
namespace {

using Clock = std::chrono::steady_clock;

int refuse(std::string_view message) {
  std::cerr << "error: " << message << '\n' << std::flush;
  return kExitFailure;
}

// Dies with the thread that started it; false when that parent is gone
// already (it died before the tie was made).
bool tie_to_parent(std::uint64_t parent) {
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) return true;  // no tie, but nothing wrong
  return static_cast<std::uint64_t>(::getppid()) == parent;
}

ChildRecord run_test(const TestDescriptor& test) {
  // Made before the test, so that recording it later cannot need memory.
  std::string out_of_memory = "out of memory";
  ChildRecord record;
  const auto start = Clock::now();
  try {
    InvocationResult outcome = invoke_test(test);
    record.passed = outcome.passed;
    record.failure_message = std::move(outcome.failure_message);
  } catch (...) {
    // invoke_test catches whatever the test throws; what reaches here is an
    // allocation failing again while the failure was being reported.
    record.passed = false;
    record.failure_message.swap(out_of_memory);
  }
  record.duration = Clock::now() - start;
  record.wants_backtrace_hint = !record.passed && backtrace_hint_held_back();
  return record;
}

void send(const ChildRecord& record) {
  const std::string text = encode_record(record);
  std::size_t sent = 0;
  while (sent < text.size()) {
    const ssize_t written = ::write(kRecordFd, text.data() + sent, text.size() - sent);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;  // the parent reads a partial record as none
    sent += static_cast<std::size_t>(written);
  }
}

}  // namespace

std::string encode_record(const ChildRecord& record) {
  std::string text;
  text += record.passed ? 'P' : 'F';
  text += record.wants_backtrace_hint ? 'H' : '-';
  text += std::to_string(record.duration.count());
  text += '\n';
  text += record.failure_message;
  return text;
}

std::optional<ChildRecord> decode_record(std::string_view text) {
  const auto line_end = text.find('\n');
  if (text.size() < 3 || line_end == std::string_view::npos) return std::nullopt;
  ChildRecord record;
  if (text[0] != 'P' && text[0] != 'F') return std::nullopt;
  if (text[1] != 'H' && text[1] != '-') return std::nullopt;
  const auto nanoseconds = parse_whole_number(text.substr(2, line_end - 2));
  const auto* count = std::get_if<std::uint64_t>(&nanoseconds);
  if (count == nullptr || *count > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
  record.passed = text[0] == 'P';
  record.wants_backtrace_hint = text[1] == 'H';
  record.duration = std::chrono::nanoseconds(static_cast<std::int64_t>(*count));
  record.failure_message = std::string(text.substr(line_end + 1));
  return record;
}

std::vector<std::string> child_arguments(std::string_view program, int parent_pid,
                                         std::string_view test_name) {
  return {std::string(program), std::string(kChildMarker), std::to_string(parent_pid),
          std::string(test_name)};
}

std::optional<int> run_as_test_child(std::span<const std::string_view> arguments,
                                     Registry registry) {
  if (arguments.size() < 2 || arguments[1] != kChildMarker) return std::nullopt;
  if (arguments.size() != 4) return refuse("a test's child process takes a parent and a test");
  const auto parent = parse_whole_number(arguments[2]);
  if (!std::holds_alternative<std::uint64_t>(parent)) return refuse("no parent process given");
  const std::string_view name = arguments[3];
  const auto test = std::find_if(registry.begin(), registry.end(),
                                 [&](const TestDescriptor& t) { return t.name == name; });
  if (test == registry.end()) return refuse("no test is named '" + std::string(name) + "'");
  if (!tie_to_parent(std::get<std::uint64_t>(parent))) return kExitFailure;

  // What the test's own processes inherit is its output, not the record.
  ::fcntl(kRecordFd, F_SETFD, FD_CLOEXEC);
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  hold_back_backtrace_hint();
  name_this_thread(test->name);
  send(run_test(*test));
  return kExitSuccess;
}

}  // namespace harness::internal
