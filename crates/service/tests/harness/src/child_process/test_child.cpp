#include "child_process/test_child.hpp"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "child_process/child_record.hpp"
#include "child_process/death_check.hpp"
#include "outcome/backtrace_hint.hpp"
#include "outcome/test_context.hpp"
#include "outcome/test_invocation.hpp"
#include "platform/thread_name.hpp"
#include "service/harness/test_main.hpp"
#include "text/numbers.hpp"
#include "text/result.hpp"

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
  // Bound for the test, so that the threads it starts fail it as its own
  // thread does; it captures nothing: what the test writes goes to the
  // parent as written.
  OwnTestContext context(test, false, {});
  TimedInvocation timed = invoke_timed([&] { return invoke_test(test); });
  (void)context.close();
  ChildRecord record;
  record.passed = timed.result.passed;
  record.skipped = timed.result.skipped;
  record.failure_message =
      std::move(record.skipped ? timed.result.skip_reason : timed.result.failure_message);
  record.failure_location = std::move(timed.result.failure_location);
  record.duration = timed.duration;
  record.wants_backtrace_hint = !record.passed && backtrace_hint_held_back();
  return record;
}

// The record's pipe, moved up to where ordinary code does not land, and
// what it is, to tell it from whatever the test may leave on its number.
struct RecordChannel {
  int fd = kRecordFd;
  dev_t device = 0;
  ino_t inode = 0;
};

// Descriptors from here up are left to the harness: code that takes the
// lowest free one meets them last.
constexpr int kHighDescriptor = 1000;

RecordChannel move_record_up() {
  RecordChannel channel;
  rlimit limit{};
  int floor = kHighDescriptor;
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      limit.rlim_cur <= static_cast<rlim_t>(floor)) {
    floor = static_cast<int>(limit.rlim_cur) - 1;
  }
  // What the test's own processes inherit is its output, not the record.
  const int moved = ::fcntl(kRecordFd, F_DUPFD_CLOEXEC, floor);
  if (moved >= 0) {
    ::close(kRecordFd);
    channel.fd = moved;
  } else {
    ::fcntl(kRecordFd, F_SETFD, FD_CLOEXEC);
  }
  struct stat status {};
  if (::fstat(channel.fd, &status) == 0) {
    channel.device = status.st_dev;
    channel.inode = status.st_ino;
  }
  return channel;
}

// Whether `channel` is still the record's pipe: the test may have closed
// it, and opened something else on its number.
bool still_open(const RecordChannel& channel) {
  struct stat status {};
  return ::fstat(channel.fd, &status) == 0 && S_ISFIFO(status.st_mode) &&
         status.st_dev == channel.device && status.st_ino == channel.inode;
}

void send(const ChildRecord& record, const RecordChannel& channel, std::string_view token) {
  const std::string text = encode_record(record, token);
  std::size_t sent = 0;
  while (sent < text.size()) {
    const ssize_t written = ::write(channel.fd, text.data() + sent, text.size() - sent);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;  // the parent reads a partial record as none
    sent += static_cast<std::size_t>(written);
  }
}

// The parent that kParentVariable names, when it names this process's
// parent and the record's pipe is there; the variable is then taken out of
// the environment. The error of what does not hold, otherwise.
Result<ParentOfChild> parent_of(std::string_view given_pid) {
  const char* value = std::getenv(kParentVariable);
  const auto parent = parse_parent_variable(value == nullptr ? "" : value);
  if (!parent) return Error{std::string(kParentVariable) + " names no parent"};
  ::unsetenv(kParentVariable);
  const auto pid = parse_whole_number(given_pid);
  if (!pid || *pid != parent->pid || static_cast<std::uint64_t>(::getppid()) != parent->pid) {
    return Error{"the parent given is not this process's parent"};
  }
  struct stat status {};
  if (::fstat(kRecordFd, &status) != 0 || !S_ISFIFO(status.st_mode)) {
    return Error{"no record pipe on descriptor " + std::to_string(kRecordFd)};
  }
  return *parent;
}

}  // namespace

std::optional<int> run_as_test_child(std::span<const std::string_view> arguments,
                                     Registry registry) {
  // Only a parent sets the variable: without it, the marker is an argument
  // like any other.
  if (arguments.size() < 2 || arguments[1] != kChildMarker ||
      std::getenv(kParentVariable) == nullptr) {
    return std::nullopt;
  }
  if (arguments.size() != 4 && arguments.size() != 5) {
    return refuse(
        "a test's child process takes a parent, a test and, for a death check, its place");
  }
  std::optional<std::string_view> death_check;
  if (arguments.size() == 5) {
    death_check = parse_death_check_argument(arguments[4]);
    if (!death_check) return refuse("no death check has that place");
  }
  const auto parent = parent_of(arguments[2]);
  if (!parent) return refuse(parent.error().message);
  const std::string_view name = arguments[3];
  const auto test = std::find_if(registry.begin(), registry.end(),
                                 [&](const TestDescriptor& t) { return t.name == name; });
  if (test == registry.end()) return refuse("no test is named '" + std::string(name) + "'");
  return run_as_test_child(*test, *parent, death_check);
}

int run_as_test_child(const TestDescriptor& test, const ParentOfChild& parent,
                      std::optional<std::string_view> death_check) {
  if (!tie_to_parent(parent.pid)) return kExitFailure;

  const RecordChannel channel = move_record_up();
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  hold_back_backtrace_hint();
  name_this_thread(test.name);
  if (death_check) return run_for_death_check(test, channel.fd, parent.token, *death_check);
  const ChildRecord record = run_test(test);
  if (!still_open(channel)) return kRecordClosedStatus;
  send(record, channel, parent.token);
  return kExitSuccess;
}

}  // namespace harness::internal
