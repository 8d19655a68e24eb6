/*
 * Moves one fixed-size message per call through sendmsg and recvmsg, with open descriptors
 * travelling beside the bytes as SCM_RIGHTS control data. The sender builds a single control
 * header; the receiver walks whatever headers arrived and only then judges whether the message was
 * whole. That order matters: once recvmsg returns, the descriptors are already open in this
 * process, so those of a rejected message must be collected before they can be closed.
 */
#include "platform/descriptor_passing.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace harness::internal {
namespace {

constexpr std::size_t kControlSize = CMSG_SPACE(sizeof(int) * kMostPassedDescriptors);

// Takes the descriptors of every SCM_RIGHTS header of `message` into
// `descriptors`, closing any beyond their room; how many it took.
int take_descriptors(msghdr& message, std::span<int, kMostPassedDescriptors> descriptors) {
  std::size_t count = 0;
  for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr;
       header = CMSG_NXTHDR(&message, header)) {
    if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
    // cmsg_len counts the header and the data but not the padding after it, so taking off
    // CMSG_LEN(0) leaves the descriptors' bytes: 8 bytes of 4-byte ints give 2.
    const std::size_t given = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (std::size_t i = 0; i < given; ++i) {
      int fd;
      std::memcpy(&fd, CMSG_DATA(header) + sizeof(int) * i, sizeof fd);
      if (count < descriptors.size()) {
        descriptors[count++] = fd;
      } else {
        ::close(fd);
      }
    }
  }
  for (std::size_t i = count; i < descriptors.size(); ++i) descriptors[i] = -1;
  return static_cast<int>(count);
}

}  // namespace

bool send_with_descriptors(int socket, std::span<const std::byte> bytes,
                           std::span<const int> descriptors) {
  // The control buffer has room for this many and no more; a longer list would overrun it in the
  // memcpy below.
  if (descriptors.size() > kMostPassedDescriptors) return false;
  iovec data{const_cast<std::byte*>(bytes.data()), bytes.size()};
  alignas(cmsghdr) char control[kControlSize] = {};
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

int receive_with_descriptors(int socket, std::span<std::byte> bytes,
                             std::span<int, kMostPassedDescriptors> descriptors) {
  iovec data{bytes.data(), bytes.size()};
  alignas(cmsghdr) char control[kControlSize] = {};
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  ssize_t received;
  do {
    received = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
  } while (received < 0 && errno == EINTR);
  const int count = received < 0 ? 0 : take_descriptors(message, descriptors);
  // The byte count alone would pass an overlong message, which is cut to the buffer's size;
  // MSG_TRUNC reveals it. MSG_CTRUNC means that control data, and so perhaps descriptors, did not
  // fit.
  const bool whole = received == static_cast<ssize_t>(bytes.size()) &&
                     (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) == 0;
  if (whole) return count;
  for (int i = 0; i < count; ++i) ::close(descriptors[static_cast<std::size_t>(i)]);
  // Also covers a failed recvmsg, after which take_descriptors has not filled the array.
  for (int& fd : descriptors) fd = -1;
  return -1;
}

}  // namespace harness::internal
