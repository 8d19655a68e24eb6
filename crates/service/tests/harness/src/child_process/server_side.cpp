#include "child_process/server_side.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "child_process/child_record.hpp"
#include "child_process/forked_child.hpp"
#include "platform/descriptor_passing.hpp"
#include "platform/descriptor_range.hpp"
#include "platform/start_signals.hpp"
#include "process/sibling_fork.hpp"

namespace harness::internal {
namespace {

// What a server needs to make each child.
struct Serving {
  int socket;  // to the harness
  int null_device;
  Registry registry;
  ParentOfChild parent;
  service::SiblingFork sibling;
};

// A child forked ahead of its test, and the socket its request goes on.
struct Spare {
  pid_t pid = 0;
  int socket = -1;
};

// Dies with the harness; returns only while the harness is this process's
// parent.
void tie_to(pid_t parent) {
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(0);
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

// The spare's life: waits for its test and runs it, or ends unasked.
[[noreturn]] void be_spare(const Serving& serving, int socket) {
  ::close(serving.socket);
  tie_to(static_cast<pid_t>(serving.parent.pid));
  ServerRequest request;
  int given[kMostPassedDescriptors];
  const int count = receive_with_descriptors(socket, bytes_of(request), std::span(given));
  const bool capture = request.capture != 0;
  if (count != (capture ? 2 : 1) || request.index >= serving.registry.size()) ::_exit(0);
  ::close(socket);
  run_forked_test_child(serving.registry[request.index],
                        {.null_device = serving.null_device,
                         .output = capture ? given[0] : -1,
                         .record = given[capture ? 1 : 0]},
                        serving.parent);
}

// A new spare; absent, with errno set, when none could be made.
std::optional<Spare> make_spare(const Serving& serving) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return std::nullopt;
  const pid_t pid = serving.sibling.fork();
  if (pid == 0) {
    ::close(ends[0]);
    be_spare(serving, ends[1]);
  }
  const int error = errno;
  ::close(ends[1]);
  if (pid > 0) return Spare{pid, ends[0]};
  ::close(ends[0]);
  errno = error;
  return std::nullopt;
}

// Hands `request` to the spare (made now if there was none); the child's
// process id, or the negated errno. The spare is gone either way.
std::int64_t hand_over(const Serving& serving, std::optional<Spare>& spare,
                       const ServerRequest& request, std::span<const int> given) {
  if (!spare) spare = make_spare(serving);
  if (!spare) return -errno;
  const bool sent = send_with_descriptors(spare->socket, bytes_of(request), given);
  ::close(spare->socket);
  const pid_t pid = spare->pid;
  spare.reset();
  // A spare that took no request ends by itself once its socket closes.
  return sent ? pid : -EPIPE;
}

// One request after another, until the harness closes its socket or an
// answer cannot be sent.
[[noreturn]] void serve(const Serving& serving) {
  std::optional<Spare> spare = make_spare(serving);
  for (;;) {
    ServerRequest request;
    int given[kMostPassedDescriptors];
    const int count = receive_with_descriptors(serving.socket, bytes_of(request), std::span(given));
    // The spare, its socket closed, ends by itself.
    if (count < 0) ::_exit(0);
    const ServerReply reply{
        hand_over(serving, spare, request, std::span(given, static_cast<std::size_t>(count)))};
    for (int i = 0; i < count; ++i) ::close(given[i]);
    if (!send_with_descriptors(serving.socket, bytes_of(reply), {})) ::_exit(0);
    if (!spare) spare = make_spare(serving);
  }
}

}  // namespace

void become_fork_server(std::size_t index, std::span<const int> sockets, pid_t parent,
                        Registry registry, std::string_view token) {
  tie_to(parent);
  const auto sibling = service::SiblingFork::prepare();
  if (!sibling) ::_exit(0);
  // Its part of the tree; a server that cannot be made leaves its socket
  // to close, which the harness reads as a server that never came.
  for (std::size_t next = 2 * index + 1; next <= 2 * index + 2 && next < sockets.size(); ++next) {
    if (sibling->fork() == 0) become_fork_server(next, sockets, parent, registry, token);
  }
  const int socket = sockets[index];
  close_descriptors_but(socket);
  const int null_device = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null_device < 0) ::_exit(0);
  default_signal_actions();
  ::pthread_sigmask(SIG_SETMASK, &start_signal_mask(), nullptr);
  const ServerReply hello{::getpid()};
  if (!send_with_descriptors(socket, bytes_of(hello), {})) ::_exit(0);
  serve(Serving{socket, null_device, registry,
                ParentOfChild{static_cast<std::uint64_t>(parent), std::string(token)}, *sibling});
}

}  // namespace harness::internal
