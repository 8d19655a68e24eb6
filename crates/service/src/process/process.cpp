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

// Milliseconds for poll() until `deadline`, rounded up so that it has passed
// when poll() returns.
int milliseconds_until(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, INT_MAX));
}

// Reads what `fd` holds now into `into`; closes it at its end, or when
// reading fails.
void drain(Descriptor& fd, std::string& into) {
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

Process::Process(pid_t pid, std::vector<Descriptor> outputs)
    : pid_(pid), outputs_(std::move(outputs)),
      // Safe from a reused id: the child is ours and not yet reaped.
      ended_(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))) {}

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
  return ended_.open() && (events & (POLLIN | POLLHUP)) != 0;
}

ProcessOutput Process::read_until_end(std::optional<Clock::time_point> deadline) {
  ProcessOutput output;
  output.texts.resize(outputs_.size());
  std::vector<pollfd> watched;
  watched.reserve(outputs_.size() + 1);
  bool ended = false;
  while (!ended) {
    watched.clear();
    for (const Descriptor& fd : outputs_) {
      if (fd.open()) watched.push_back({fd.get(), POLLIN, 0});
    }
    if (ended_.open()) watched.push_back({ended_.get(), POLLIN, 0});
    if (watched.empty()) break;
    const bool limited = deadline && output.end == ReadEnd::child_ended;
    const int ready =
        ::poll(watched.data(), watched.size(), limited ? milliseconds_until(*deadline) : -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) {
      // Unwatched, the child could block on a full pipe for ever.
      kill();
      output.end = ReadEnd::killed_on_error;
      break;
    }
    if (ready == 0 && limited && Clock::now() >= *deadline) {
      kill();
      output.end = ReadEnd::killed_at_deadline;
    }
    ended = seen_ended(watched.back().revents);
    // Read after seeing the end, so that all it wrote before is taken.
    for (std::size_t i = 0; i < outputs_.size(); ++i) drain(outputs_[i], output.texts[i]);
  }
  for (Descriptor& fd : outputs_) fd.close();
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
  for (Descriptor& fd : outputs_) fd.close();
  return end;
}

void Process::kill() const {
  if (pid_ != 0) ::kill(pid_, SIGKILL);
}

}  // namespace service
