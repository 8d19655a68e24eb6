#include "child_process/child_process_executor.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <vector>

#include "child_process/child_record.hpp"

extern char** environ;

namespace harness::internal {
namespace {

using Clock = std::chrono::steady_clock;

// A file descriptor, closed when it goes.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      close();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { close(); }

  [[nodiscard]] int get() const { return fd_; }
  [[nodiscard]] bool open() const { return fd_ >= 0; }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// A pipe whose ends are close-on-exec, so that no other child inherits them,
// and whose reading end never blocks.
struct Pipe {
  Descriptor read;
  Descriptor write;
};

// The pipe, or the errno of the failure.
std::variant<Pipe, int> make_pipe() {
  std::array<int, 2> ends{};
  if (::pipe2(ends.data(), O_CLOEXEC) != 0) return errno;
  Pipe pipe{Descriptor(ends[0]), Descriptor(ends[1])};
  ::fcntl(pipe.read.get(), F_SETFL, O_NONBLOCK);
  return pipe;
}

StartFailure start_failure(int error) {
  return {std::string("could not start the test's process: ") + std::strerror(error)};
}

class SpawnActions {
 public:
  SpawnActions() { posix_spawn_file_actions_init(&actions_); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;

  // Standard input from /dev/null, the output pipe (when there is one) on
  // standard output and error, the record pipe on kRecordFd, nothing else.
  void wire(const Pipe* output, const Pipe& record) {
    posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (output != nullptr) {
      posix_spawn_file_actions_adddup2(&actions_, output->write.get(), STDOUT_FILENO);
      posix_spawn_file_actions_adddup2(&actions_, output->write.get(), STDERR_FILENO);
    }
    posix_spawn_file_actions_adddup2(&actions_, record.write.get(), kRecordFd);
    // Ours are close-on-exec already; this also keeps out what a library
    // opened without the flag.
    posix_spawn_file_actions_addclosefrom_np(&actions_, kRecordFd + 1);
  }

  [[nodiscard]] const posix_spawn_file_actions_t* get() const { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_{};
};

class SpawnAttributes {
 public:
  SpawnAttributes() {
    posix_spawnattr_init(&attributes_);
    // Whatever the starting thread blocks, the test starts with nothing blocked.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes_, &none);
    posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK);
  }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;

  [[nodiscard]] const posix_spawnattr_t* get() const { return &attributes_; }

 private:
  posix_spawnattr_t attributes_{};
};

// Reads what `fd` holds now into `into`; closes it at end of file.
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

// Milliseconds for poll() until `deadline`, rounded up so that it has passed
// when poll() returns.
int milliseconds_until(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, INT_MAX));
}

// What the child left behind once it has ended.
struct Leavings {
  std::string output;
  std::string record;
  bool stopped_at_limit = false;
  int status = 0;  // as waitpid gives it
  Clock::duration elapsed{};
};

class RunningChild final : public RunningTest {
 public:
  RunningChild(const TestDescriptor& test, const ChildProcessSettings& settings, pid_t pid,
               Clock::time_point started, Descriptor output, Descriptor record)
      : test_(test), settings_(settings), pid_(pid), started_(started), output_(std::move(output)),
        record_(std::move(record)), pidfd_(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))),
        registration_(pid, test) {}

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
    return started_ + settings_.enforced_time_limits->of(test_.kind).critical;
  }

  // Reads the pipes until the child has ended (where the system gives no
  // process descriptor, until both pipes close), killing it at its deadline.
  // Processes the test started may hold the output pipe open longer; what
  // they write after the child's end is not waited for.
  void collect(Leavings& leavings) {
    const auto limit = deadline();
    bool ended = false;
    while (!ended) {
      std::array<pollfd, 3> watched{};
      std::size_t count = 0;
      for (const Descriptor* fd : {&output_, &record_, &pidfd_}) {
        if (fd->open()) watched[count++] = {fd->get(), POLLIN, 0};
      }
      if (count == 0) return;
      const int timeout = limit && !leavings.stopped_at_limit ? milliseconds_until(*limit) : -1;
      const int ready = ::poll(watched.data(), count, timeout);
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) {
        ::kill(pid_, SIGKILL);  // without poll we cannot read it without blocking it
        return;
      }
      if (ready == 0 && limit && Clock::now() >= *limit) {
        ::kill(pid_, SIGKILL);
        leavings.stopped_at_limit = true;
      }
      ended = pidfd_.open() && (watched[count - 1].revents & (POLLIN | POLLHUP)) != 0;
      // Read after seeing the end, so that all it wrote before is taken.
      drain(output_, leavings.output);
      drain(record_, leavings.record);
    }
  }

  // Waits without reaping, ends the registration while the zombie still
  // holds the process id, then reaps.
  int reap() {
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) != 0 &&
           errno == EINTR) {
    }
    registration_.release();
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0) {
      if (errno != EINTR) return -1;
    }
    return status;
  }

  // The facts: the record, when one came whole, stands for the body.
  [[nodiscard]] TestEnd end_from(Leavings leavings) const {
    TestEnd end;
    end.test = &test_;
    end.captured_output = std::move(leavings.output);
    end.elapsed = leavings.elapsed;
    end.process_status = leavings.status;
    end.stopped_at_limit = leavings.stopped_at_limit;
    if (std::optional<ChildRecord> record = decode_record(leavings.record)) {
      end.wants_backtrace_hint = record->wants_backtrace_hint;
      end.body =
          TimedInvocation{{record->passed, std::move(record->failure_message)}, record->duration};
    }
    return end;
  }

  const TestDescriptor& test_;
  const ChildProcessSettings& settings_;
  pid_t pid_;
  Clock::time_point started_;
  Descriptor output_;
  Descriptor record_;
  Descriptor pidfd_;  // not open where the system has no process descriptors
  ChildRegistration registration_;
};

}  // namespace

ChildProcessExecutor::ChildProcessExecutor(ChildProcessSettings settings)
    : settings_(std::move(settings)),
      program_name_(settings_.executable == "/proc/self/exe" ? program_invocation_name
                                                             : settings_.executable) {}

std::variant<std::unique_ptr<RunningTest>, StartFailure> ChildProcessExecutor::start(
    const TestDescriptor& test) {
  std::optional<Pipe> output;
  if (settings_.capture) {
    auto made = make_pipe();
    if (const int* error = std::get_if<int>(&made)) return start_failure(*error);
    output = std::move(std::get<Pipe>(made));
  }
  auto made = make_pipe();
  if (const int* error = std::get_if<int>(&made)) return start_failure(*error);
  Pipe record = std::move(std::get<Pipe>(made));

  SpawnActions actions;
  actions.wire(output ? &*output : nullptr, record);
  const SpawnAttributes attributes;
  std::vector<std::string> arguments = child_arguments(program_name_, ::getpid(), test.name);
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  const auto started = Clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, settings_.executable.c_str(), actions.get(),
                                  attributes.get(), argv.data(), environ);
  if (spawned != 0) return start_failure(spawned);
  try {
    return std::make_unique<RunningChild>(test, settings_, pid, started,
                                          output ? std::move(output->read) : Descriptor(),
                                          std::move(record.read));
  } catch (const std::bad_alloc&) {
    // The child runs and must not be left behind.
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return start_failure(ENOMEM);
  }
}

}  // namespace harness::internal
