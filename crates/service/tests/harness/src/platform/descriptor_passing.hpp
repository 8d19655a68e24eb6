// Messages of a fixed size over a Unix socket of the SOCK_SEQPACKET kind,
// with open descriptors passed along (SCM_RIGHTS): how a process hands the
// ends of a child's pipes to the process that is to make the child.
//
// A descriptor received is a new one of the receiver's, close-on-exec, on
// its lowest free number; the sender's stays open until it closes it.
//
// Threading: one sender and one receiver at a time on each socket. Writes
// never raise SIGPIPE; both retry when a signal interrupts them.
#pragma once

#include <cstddef>
#include <span>

namespace harness::internal {

// The most descriptors one message carries.
inline constexpr int kMostPassedDescriptors = 2;

// Sends `bytes` with `descriptors` (at most kMostPassedDescriptors); whether
// the whole message went.
bool send_with_descriptors(int socket, std::span<const std::byte> bytes,
                           std::span<const int> descriptors);

// Receives one message of exactly `bytes.size()` bytes into `bytes`, and
// the descriptors that came with it into `descriptors`, -1 past the last;
// how many came, or -1 when no whole message did (the other end closed, or
// a message of another size), with none of them left open.
int receive_with_descriptors(int socket, std::span<std::byte> bytes,
                             std::span<int, kMostPassedDescriptors> descriptors);

template <typename T>
std::span<const std::byte> bytes_of(const T& value) {
  return std::as_bytes(std::span(&value, 1));
}

template <typename T>
std::span<std::byte> bytes_of(T& value) {
  return std::as_writable_bytes(std::span(&value, 1));
}

}  // namespace harness::internal
