#include "child_process/fork_server.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <mutex>
#include <span>

#include "child_process/child_record.hpp"
#include "child_process/forked_child.hpp"
#include "platform/descriptor_range.hpp"
#include "platform/start_signals.hpp"
#include "process/output_pipes.hpp"
#include "process/sibling_fork.hpp"

namespace harness::internal {
namespace {

// What a launcher asks of its server, with the writing ends of the test's
// output pipe (when capture is on) and record pipe as SCM_RIGHTS.
struct Request {
  std::uint32_t index = 0;  // the test's place in the registry
  std::uint32_t capture = 0;
};

// The child's process id, or the negated errno of the fork that failed.
struct Reply {
  std::int64_t pid_or_error = 0;
};

constexpr int kMostDescriptors = 2;

// Descriptors each server costs this process (its socket), and those left
// for the tests' pipes and whatever the tests open themselves.
constexpr rlim_t kDescriptorsKeptFree = 64;

// Whether this process has one thread: the only kind a copy of which
// cannot hold a lock that another thread took.
bool single_threaded() {
  DIR* tasks = ::opendir("/proc/self/task");
  if (tasks == nullptr) return false;
  int count = 0;
  while (const dirent* entry = ::readdir(tasks)) count += entry->d_name[0] != '.';
  ::closedir(tasks);
  return count == 1;
}

// How many of `wanted` servers the descriptor limit leaves room for.
std::size_t servers_within_descriptor_limit(std::size_t wanted) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return wanted;
  if (limit.rlim_cur <= kDescriptorsKeptFree) return 0;
  return std::min<std::size_t>(wanted, limit.rlim_cur - kDescriptorsKeptFree);
}

// Sends `bytes` with `descriptors` attached; whether all went.
bool send_with_descriptors(int socket, std::span<const std::byte> bytes,
                           std::span<const int> descriptors) {
  iovec data{const_cast<std::byte*>(bytes.data()), bytes.size()};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMostDescriptors)] = {};
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  if (!descriptors.empty()) {
    message.msg_control = control;
    message.msg_controllen = CMSG_SPACE(sizeof(int) * descriptors.size());
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int) * descriptors.size());
    std::memcpy(CMSG_DATA(header), descriptors.data(), sizeof(int) * descriptors.size());
  }
  ssize_t sent;
  do {
    sent = ::sendmsg(socket, &message, MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  return sent == static_cast<ssize_t>(bytes.size());
}

// Receives one message of exactly `bytes.size()` bytes into `bytes`, and
// the descriptors that came with it into `descriptors` (-1 past the last);
// how many came, or -1 when no whole message did (the other end closed).
int receive_with_descriptors(int socket, std::span<std::byte> bytes,
                             std::span<int, kMostDescriptors> descriptors) {
  iovec data{bytes.data(), bytes.size()};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMostDescriptors)] = {};
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  ssize_t received;
  do {
    received = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
  } while (received < 0 && errno == EINTR);
  int count = 0;
  for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr;
       header = CMSG_NXTHDR(&message, header)) {
    if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
    const auto given = static_cast<int>((header->cmsg_len - CMSG_LEN(0)) / sizeof(int));
    for (int i = 0; i < given; ++i) {
      int fd;
      std::memcpy(&fd, CMSG_DATA(header) + sizeof(int) * static_cast<std::size_t>(i), sizeof fd);
      if (count < kMostDescriptors) descriptors[static_cast<std::size_t>(count++)] = fd;
      else ::close(fd);
    }
  }
  for (int i = count; i < kMostDescriptors; ++i) descriptors[static_cast<std::size_t>(i)] = -1;
  const bool whole = received == static_cast<ssize_t>(bytes.size()) &&
                     (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) == 0;
  if (whole) return count;
  for (int i = 0; i < count; ++i) ::close(descriptors[static_cast<std::size_t>(i)]);
  return -1;
}

template <typename T>
std::span<const std::byte> bytes_of(const T& value) {
  return std::as_bytes(std::span(&value, 1));
}

template <typename T>
std::span<std::byte> bytes_of(T& value) {
  return std::as_writable_bytes(std::span(&value, 1));
}

// Puts every handled signal back to its default action, as starting a
// program does; ignored signals stay ignored.
void default_signal_actions() {
  for (int signal = 1; signal < NSIG; ++signal) {
    struct sigaction action {};
    if (::sigaction(signal, nullptr, &action) != 0) continue;
    if (action.sa_handler == SIG_DFL || action.sa_handler == SIG_IGN) continue;
    ::signal(signal, SIG_DFL);
  }
}

// What a server needs to make each child.
struct Serving {
  int socket;
  int null_device;
  Registry registry;
  ParentOfChild parent;
  service::SiblingFork sibling;
};

// Makes the child that `request` asks for; its process id, or the negated
// errno. The child never comes back from here.
std::int64_t make_child(const Serving& serving, const Request& request, int given,
                        std::span<const int, kMostDescriptors> descriptors) {
  const bool capture = request.capture != 0;
  if (request.index >= serving.registry.size() || given != (capture ? 2 : 1)) return -EINVAL;
  const pid_t pid = serving.sibling.fork();
  if (pid < 0) return -errno;
  if (pid == 0) {
    ::close(serving.socket);
    run_forked_test_child(serving.registry[request.index],
                          {.null_device = serving.null_device,
                           .output = capture ? descriptors[0] : -1,
                           .record = descriptors[capture ? 1 : 0]},
                          serving.parent);
  }
  return pid;
}

// The server's whole life: one request after another, until its socket is
// closed or an answer cannot be sent.
[[noreturn]] void serve(const Serving& serving) {
  for (;;) {
    Request request;
    int descriptors[kMostDescriptors];
    const int given =
        receive_with_descriptors(serving.socket, bytes_of(request), std::span(descriptors));
    if (given < 0) ::_exit(0);
    const Reply reply{make_child(serving, request, given, descriptors)};
    for (int i = 0; i < given; ++i) ::close(descriptors[i]);
    if (!send_with_descriptors(serving.socket, bytes_of(reply), {})) ::_exit(0);
  }
}

// In the server, just forked: ties it to this process, keeps only what it
// needs, gives it the signals a started program has, and serves.
[[noreturn]] void become_server(int socket, pid_t parent, Registry registry,
                                std::string_view token) {
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(0);
  close_descriptors_but(socket);
  const int null_device = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  const auto sibling = service::SiblingFork::prepare();
  if (null_device < 0 || !sibling) ::_exit(0);
  default_signal_actions();
  ::pthread_sigmask(SIG_SETMASK, &start_signal_mask(), nullptr);
  serve(Serving{socket, null_device, registry,
                ParentOfChild{static_cast<std::uint64_t>(parent), std::string(token)}, *sibling});
}

}  // namespace

struct ForkServers::Server {
  service::FileDescriptor socket;  // this process's end
  pid_t pid = 0;
  bool retired = false;  // asked no more
  std::mutex in_use;

  // Kills and reaps the server; its socket is closed.
  void retire() {
    ::kill(pid, SIGKILL);
    end();
  }

  // Closes the socket, which ends the server, and reaps it.
  void end() {
    socket.close();
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    retired = true;
  }
};

ForkServers::ForkServers(Registry registry, std::string_view token, std::size_t count)
    : registry_(registry), token_(token) {
  count = servers_within_descriptor_limit(count);
  if (count == 0 || !single_threaded() || !service::SiblingFork::prepare()) return;
  servers_ = std::make_unique<Server[]>(count);
  // What the servers' children would write on exit, were it left in a buffer.
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  const pid_t self = ::getpid();
  for (; count_ < count; ++count_) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) break;
    service::FileDescriptor ours(service::above_standard_streams(ends[0]));
    service::FileDescriptor theirs(service::above_standard_streams(ends[1]));
    if (!ours.open() || !theirs.open()) break;
    const pid_t pid = ::fork();
    if (pid < 0) break;
    if (pid == 0) become_server(theirs.get(), self, registry, token);
    servers_[count_].socket = std::move(ours);
    servers_[count_].pid = pid;
  }
}

ForkServers::~ForkServers() {
  for (std::size_t i = 0; i < count_; ++i) {
    if (!servers_[i].retired) servers_[i].end();
  }
}

ForkServers::Server* ForkServers::claim() {
  for (std::size_t i = 0; i < count_; ++i) {
    if (servers_[i].in_use.try_lock()) return &servers_[i];
  }
  // All busy: a fork takes far less than a spawn, so waiting for one beats
  // spawning.
  Server& next = servers_[next_.fetch_add(1, std::memory_order_relaxed) % count_];
  next.in_use.lock();
  return &next;
}

std::optional<service::Process> ForkServers::start(const TestDescriptor& test, bool capture) {
  const std::less<const TestDescriptor*> before;
  if (count_ == 0 || before(&test, registry_.data()) ||
      !before(&test, registry_.data() + registry_.size())) {
    return std::nullopt;
  }
  auto made = service::make_output_pipes(capture ? 2 : 1, kRecordFd);
  auto* pipes = std::get_if<service::OutputPipes>(&made);
  if (pipes == nullptr) return std::nullopt;
  int descriptors[kMostDescriptors];
  for (std::size_t i = 0; i < pipes->writing.size(); ++i) descriptors[i] = pipes->writing[i].get();

  Server* server = claim();
  const std::lock_guard kept(server->in_use, std::adopt_lock);
  if (server->retired) return std::nullopt;
  const Request request{static_cast<std::uint32_t>(&test - registry_.data()), capture ? 1U : 0U};
  Reply reply;
  int none[kMostDescriptors];
  if (!send_with_descriptors(server->socket.get(), bytes_of(request),
                             std::span(descriptors, pipes->writing.size())) ||
      receive_with_descriptors(server->socket.get(), bytes_of(reply), std::span(none)) != 0 ||
      reply.pid_or_error <= 0) {
    server->retire();
    return std::nullopt;
  }
  return service::Process::adopt(static_cast<pid_t>(reply.pid_or_error),
                                 std::move(pipes->reading));
}

}  // namespace harness::internal
