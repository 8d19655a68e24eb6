// ForkServers: processes that make each test's child by forking a copy of
// this process as it stood before its run began, instead of starting the
// executable again. A child made so skips the loader, the C++ runtime's
// start and the harness's own setup.
//
// The constructor forks the first server before any thread of the run
// starts; the servers make the others side by side, each as a sibling of
// its own, so a child of this process (server_side.hpp). A server has one
// thread: idle in a blocking read of its socket, holding no lock, it keeps
// a spare child forked in advance; asked for a test (the test's place in
// the registry and the writing ends of its pipes, passed with SCM_RIGHTS),
// it hands the request to the spare and answers with the spare's process
// id. The child sets itself up as a spawned child is started and runs its
// test as one does (forked_child.hpp); this process reads, kills and reaps
// it as a child it spawned (service::Process::adopt), so a kill at the time
// limit or on a stop signal reaches that child only. Every child is a fresh
// copy of a server that runs no test, so nothing a test does to its process
// reaches the next.
//
// What a child has from its server, and so from this process when the
// servers were made: memory, the environment, the working directory, the
// signal actions (each handler put back to the default, as starting a
// program does) and, as its mask, the one the process was started with. A
// server holds only its socket, its spare's, the null device and the
// standard streams. Servers and spares die with this process
// (PR_SET_PDEATHSIG); the destructor closes the sockets, which ends them,
// and does not wait: the run is over, and what is left of them (a zombie
// each) goes with this process.
//
// None is made (empty(): each child is then spawned) when the process has
// another thread already, since a copy of it could hold a lock that thread
// held; when the system does not tell where the C library keeps a thread's
// id; when the descriptor limit leaves too little room beside the sockets;
// or when the first fork fails. A server that never says hello, or whose
// request fails (its fork refused under the process limit, the server
// gone), is retired: killed, reaped, and asked no more, so that the test's
// child is spawned in its place.
//
// Threading: start() may run on several threads at once; each takes a
// server no other start is using, or waits for one. Made on a thread while
// the process has no other, and destroyed once no start is running.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

#include "process/process.hpp"
#include "service/harness/descriptor.hpp"

namespace harness::internal {

class ForkServers {
 public:
  // Up to `count` servers for the tests of `registry`, whose children send
  // their records with `token`; none for a count of 0. REQUIRES: `registry`
  // outlives this, standard output and error hold nothing unwritten, and no
  // stop signal handler is in place (running_children.hpp).
  ForkServers(Registry registry, std::string_view token, std::size_t count);
  ~ForkServers();
  ForkServers(const ForkServers&) = delete;
  ForkServers& operator=(const ForkServers&) = delete;

  // Whether no server is there to ask.
  [[nodiscard]] bool empty() const { return count_ == 0; }

  // A new child of this process running `test`, with the reading ends of
  // its pipes: its output first when `capture`, then its record. Absent
  // when no server made one (none left, `test` not of the registry, or the
  // request failed): the caller then spawns it.
  [[nodiscard]] std::optional<service::Process> start(const TestDescriptor& test, bool capture);

 private:
  struct Server;

  // A server for the caller alone, its lock held: a free one, else the next
  // in turn once it is free.
  Server* claim();

  Registry registry_;
  std::unique_ptr<Server[]> servers_;
  std::size_t count_ = 0;
  std::atomic<std::size_t> next_{0};  // the server to wait for when all are busy
};

}  // namespace harness::internal
