#include "child_process/fork_server.hpp"

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <iostream>
#include <mutex>
#include <span>
#include <vector>

#include "child_process/child_record.hpp"
#include "child_process/server_side.hpp"
#include "platform/descriptor_passing.hpp"
#include "process/output_pipes.hpp"
#include "process/sibling_fork.hpp"

namespace harness::internal {
namespace {

// Descriptors left for the tests' pipes and whatever the tests open
// themselves, beside the servers' sockets.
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

void reap(pid_t pid) {
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

struct ForkServers::Server {
  service::FileDescriptor socket;  // this process's end
  pid_t pid = 0;                   // known from the server's hello
  bool retired = false;            // asked no more
  std::mutex in_use;

  // Whether the server is there to ask: its hello read, once.
  bool ready() {
    if (retired || pid != 0) return !retired;
    ServerReply hello;
    int none[kMostPassedDescriptors];
    if (receive_with_descriptors(socket.get(), bytes_of(hello), std::span(none)) != 0 ||
        hello.value <= 0) {
      // Never made, or gone before its hello: nothing of it to reap.
      socket.close();
      retired = true;
      return false;
    }
    pid = static_cast<pid_t>(hello.value);
    return true;
  }

  // Asks the server `request` with `given`; its reply, or absent.
  std::optional<ServerReply> ask(const ServerRequest& request, std::span<const int> given) {
    ServerReply reply;
    int none[kMostPassedDescriptors];
    if (!send_with_descriptors(socket.get(), bytes_of(request), given) ||
        receive_with_descriptors(socket.get(), bytes_of(reply), std::span(none)) != 0) {
      return std::nullopt;
    }
    return reply;
  }

  // Kills and reaps the server, which asked no more.
  void retire() {
    ::kill(pid, SIGKILL);
    socket.close();
    reap(pid);
    retired = true;
  }
};

ForkServers::ForkServers(Registry registry, std::string_view token, std::size_t count)
    : registry_(registry) {
  count = servers_within_descriptor_limit(count);
  if (count == 0 || !single_threaded() || !service::SiblingFork::prepare()) return;
  servers_ = std::make_unique<Server[]>(count);
  std::vector<service::FileDescriptor> theirs;
  std::vector<int> numbers;
  for (std::size_t i = 0; i < count; ++i) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) break;
    servers_[i].socket = service::FileDescriptor(service::above_standard_streams(ends[0]));
    theirs.emplace_back(service::above_standard_streams(ends[1]));
    if (!servers_[i].socket.open() || !theirs.back().open()) break;
    numbers.push_back(theirs.back().get());
  }
  // What the servers' children would write on exit, were it left in a buffer.
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  // One fork here; the servers make the rest side by side.
  const pid_t self = ::getpid();
  const pid_t first = numbers.empty() ? -1 : ::fork();
  if (first == 0) become_fork_server(0, numbers, self, registry, token);
  if (first > 0) count_ = numbers.size();
}

ForkServers::~ForkServers() {
  // A closed socket ends its server, and the server's spare with it. They
  // are not waited for: the run is over and the process about to end, and
  // each costs a process's end, side by side with this one's.
  for (std::size_t i = 0; i < count_; ++i) servers_[i].socket.close();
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
  int given[kMostPassedDescriptors];
  for (std::size_t i = 0; i < pipes->writing.size(); ++i) given[i] = pipes->writing[i].get();

  Server* server = claim();
  const std::lock_guard kept(server->in_use, std::adopt_lock);
  if (!server->ready()) return std::nullopt;
  const ServerRequest request{static_cast<std::uint32_t>(&test - registry_.data()),
                              capture ? 1U : 0U};
  const auto reply = server->ask(request, std::span(given, pipes->writing.size()));
  if (!reply || reply->value <= 0) {
    server->retire();
    return std::nullopt;
  }
  return service::Process::adopt(static_cast<pid_t>(reply->value), std::move(pipes->reading));
}

}  // namespace harness::internal
