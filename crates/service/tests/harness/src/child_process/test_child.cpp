#include "child_process/test_child.hpp"

#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <iostream>

#include "child_process/child_record.hpp"
#include "harness/test_main.hpp"
#include "running/backtrace_hint.hpp"
#include "running/test_invocation.hpp"
#include "running/thread_name.hpp"
#include "text/whole_number.hpp"

namespace harness::internal {
namespace {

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
  TimedInvocation timed = invoke_timed([&] { return invoke_test(test); });
  ChildRecord record;
  record.passed = timed.result.passed;
  record.failure_message = std::move(timed.result.failure_message);
  record.failure_location = std::move(timed.result.failure_location);
  record.duration = timed.duration;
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
