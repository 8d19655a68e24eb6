// SpawnPlan: what a child process is started as, and spawn(), which starts it.
//
// The child gets, on each descriptor the plan names, what the plan says: the
// null device, a file opened for writing, or the writing end of a new pipe
// whose reading end the Process keeps (above standard error, like every
// descriptor the module keeps: file_descriptor.hpp). Standard input, output
// and error the plan does not name are this process's own; no other
// descriptor reaches the child: the pipes are made close-on-exec, so that
// no child another thread starts meanwhile holds them, and every descriptor
// above standard error that the plan does not name is closed in the child,
// which also keeps out what a library opened without the flag. The writing
// ends never stay open here, on any path. The child's environment is this
// process's, with the variables the plan sets and without those it leaves
// out; its signal mask and the actions of the signals this process ignores
// are those of the spawning thread unless the plan says otherwise.
//
// spawn() uses posix_spawn: the child runs no code of ours before its
// program starts and shares nothing with our other threads, which may hold
// any lock, so it is safe on any thread, also on a fatal-error path. It
// allocates, so not in a signal handler.
//
// Threading: a plan is plain data; spawn() may run on many threads at once.
#pragma once

#include <signal.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "process/process.hpp"

namespace service {

// Why a child could not be started: the errno value of the failing step
// (ENOENT for a program that is not there).
struct SpawnFailure {
  int error = 0;
};

class SpawnPlan {
 public:
  // `arguments` are the child's whole argv, its argv[0] first, which need not
  // be `program`. REQUIRES: `arguments` is not empty.
  SpawnPlan(std::string program, std::vector<std::string> arguments);

  // The child's `fds` on the null device, open for reading and writing.
  SpawnPlan& null_device(std::initializer_list<int> fds);
  // A new pipe, whose writing end the child has on each of `fds`; its
  // reading end is the next of the outputs the Process reads.
  SpawnPlan& output_pipe(std::initializer_list<int> fds);
  // The child's `fd` on `path`, opened for writing, created (mode 0644) or
  // emptied; a path that cannot be opened so fails spawn() with its errno.
  SpawnPlan& output_file(int fd, std::string path);
  // Looks `program` up on the PATH when it holds no '/'.
  SpawnPlan& search_path();
  // Starts the child with `blocked` as its signal mask, whatever the
  // spawning thread blocks.
  SpawnPlan& signal_mask(const sigset_t& blocked);
  // Starts the child with the default action for each of `signals`, also
  // for one that this process ignores, which a child would otherwise
  // inherit (a signal this process handles starts at its default anyway).
  SpawnPlan& default_signals(std::initializer_list<int> signals);
  // Sets `name` to `value` in the child's environment, which is otherwise
  // this process's at the moment of spawn(). REQUIRES: `name` holds no '='.
  SpawnPlan& environment_variable(std::string name, std::string value);
  // Leaves `name` out of the child's environment. REQUIRES: as above.
  SpawnPlan& without_environment_variable(std::string name);

  [[nodiscard]] std::variant<Process, SpawnFailure> spawn() const;

 private:
  static constexpr int kNullDevice = -1;
  static constexpr int kFile = -2;
  struct Wiring {
    int child_fd;
    int source;        // an output pipe's index, kNullDevice or kFile
    std::string path;  // kFile's
  };

  std::string program_;
  std::vector<std::string> arguments_;
  std::vector<Wiring> wiring_;
  std::vector<std::string> variables_;  // "NAME=VALUE", or "NAME" to leave it out
  int pipes_ = 0;
  bool search_path_ = false;
  std::optional<sigset_t> signal_mask_;
  std::vector<int> default_signals_;
};

}  // namespace service
