#include "process/process.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <utility>

namespace service {
namespace {

using Clock = Process::Clock;

constexpr std::chrono::milliseconds kFirstAskingInterval{1};
constexpr std::chrono::milliseconds kLastAskingInterval{50};

// Milliseconds for poll() until `deadline`, rounded up so that it has passed
// when poll() returns.
int milliseconds_until(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, INT_MAX));
}

// Reads what `fd` holds now into `into`; closes it at its end, or when
// reading fails.
void drain(FileDescriptor& fd, std::string& into) {
  constexpr std::size_t kChunk = std::size_t{32} * 1024;
  std::array<char, kChunk> buffer;
  while (fd.open()) {
    const ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
    if (got > 0) {
      into.append(buffer.data(), static_cast<std::size_t>(got));
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      if (got == 0 || errno != EAGAIN) fd.close();
      return;
    }
  }
}

}  // namespace

bool ProcessEnd::exited() const { return status != -1 && WIFEXITED(status); }
int ProcessEnd::exit_code() const { return WEXITSTATUS(status); }
bool ProcessEnd::signaled() const { return status != -1 && WIFSIGNALED(status); }
int ProcessEnd::signal() const { return WTERMSIG(status); }

Process::Process(pid_t pid, std::vector<FileDescriptor> outputs)
    : pid_(pid), outputs_(std::move(outputs)),
      // Safe from a reused id: the child is ours and not yet reaped.
      ended_(above_standard_streams(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)))) {}

Process::Process(Process&& other) noexcept
    : pid_(std::exchange(other.pid_, 0)), outputs_(std::move(other.outputs_)),
      ended_(std::move(other.ended_)) {}

Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    finish();
    pid_ = std::exchange(other.pid_, 0);
    outputs_ = std::move(other.outputs_);
    ended_ = std::move(other.ended_);
  }
  return *this;
}

Process::~Process() { finish(); }

void Process::finish() {
  if (pid_ == 0) return;
  kill();
  wait();
}

bool Process::seen_ended(short events) const {
  if (ended_.open()) return (events & (POLLIN | POLLHUP)) != 0;
  siginfo_t info{};
  // Not reaped here: wait() does that, and until then the id stays ours.
  // ECHILD: something else in the process reaped it, so it has ended too.
  if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
    return errno == ECHILD;
  }
  return info.si_pid == pid_;
}

ProcessOutput Process::read_until_end(std::optional<Clock::time_point> deadline) {
  ProcessOutput output;
  output.texts.resize(outputs_.size());
  std::vector<pollfd> watched;
  watched.reserve(outputs_.size() + 1);
  // Without a process descriptor nothing wakes poll() when the child ends
  // while its own children keep the pipes open: it is asked after each
  // wake, and poll() wakes at least this often to ask.
  auto asking = kFirstAskingInterval;
  bool ended = false;
  while (!ended) {
    watched.clear();
    for (const FileDescriptor& fd : outputs_) {
      if (fd.open()) watched.push_back({fd.get(), POLLIN, 0});
    }
    if (ended_.open()) watched.push_back({ended_.get(), POLLIN, 0});
    const bool limited = deadline && output.end == ReadEnd::child_ended;
    int timeout = limited ? milliseconds_until(*deadline) : -1;
    if (!ended_.open()) {
      const auto interval = static_cast<int>(asking.count());
      timeout = timeout < 0 ? interval : std::min(timeout, interval);
      asking = std::min(asking * 2, kLastAskingInterval);
    }
    const int ready = ::poll(watched.data(), watched.size(), timeout);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) {
      // Unwatched, the child could block on a full pipe for ever.
      kill();
      output.end = ReadEnd::killed_on_error;
      break;
    }
    if (limited && Clock::now() >= *deadline) {
      kill();
      output.end = ReadEnd::killed_at_deadline;
    }
    ended = seen_ended(watched.empty() ? short{0} : watched.back().revents);
    // Read after seeing the end, so that all it wrote before is taken.
    for (std::size_t i = 0; i < outputs_.size(); ++i) drain(outputs_[i], output.texts[i]);
  }
  for (FileDescriptor& fd : outputs_) fd.close();
  return output;
}

void Process::await_end() const {
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) != 0 &&
         errno == EINTR) {
  }
}

ProcessEnd Process::wait() {
  ProcessEnd end;
  int status = 0;
  rusage usage{};
  for (;;) {
    if (::wait4(pid_, &status, 0, &usage) == pid_) {
      end.status = status;
      end.peak_resident_kib = usage.ru_maxrss;
      break;
    }
    if (errno != EINTR) break;
  }
  pid_ = 0;
  ended_.close();
  for (FileDescriptor& fd : outputs_) fd.close();
  return end;
}

void Process::kill() const {
  if (pid_ != 0) ::kill(pid_, SIGKILL);
}

}  // namespace service
