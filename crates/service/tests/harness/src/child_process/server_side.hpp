// What a fork server (fork_server.hpp) does once forked: the process's
// whole life, and the messages it exchanges with the harness.
//
// Server i of n makes servers 2i+1 and 2i+2 as its siblings (so that the
// harness forks one and the rest are made side by side, in a tree), keeps
// its own socket and closes every other descriptor, says hello with its
// process id, then keeps a spare child ready: a sibling forked in advance,
// idle in a read of a socket of its own. Asked for a test, it hands the
// request and its descriptors to the spare, answers with the spare's
// process id, and forks the next spare. Once the harness closes its
// socket, the server ends, and so does its spare, whose socket it closes.
//
// Threading: the server and its children have one thread each.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <span>
#include <string_view>

#include "service/harness/descriptor.hpp"

namespace harness::internal {

// What the harness asks of a server, with the writing ends of the test's
// output pipe (when capture is on) and record pipe passed along.
struct ServerRequest {
  std::uint32_t index = 0;  // the test's place in the registry
  std::uint32_t capture = 0;
};

// A server's answer: first, unasked, its own process id (its hello); to a
// test, the child's process id or the negated errno of what failed.
struct ServerReply {
  std::int64_t value = 0;
};

// Becomes server `index` of `sockets.size()`, the server ends of their
// sockets, for `parent`'s tests of `registry` and records with `token`.
// REQUIRES: called in a fresh copy of a process with one thread, whose
// parent is `parent`.
[[noreturn]] void become_fork_server(std::size_t index, std::span<const int> sockets, pid_t parent,
                                     Registry registry, std::string_view token);

}  // namespace harness::internal
