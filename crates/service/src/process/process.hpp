// Process: a child process that SpawnPlan::spawn() started (spawn_plan.hpp),
// or one that another process made this one's child (sibling_fork.hpp),
// owned from its start until it is reaped, with the reading ends of its
// output pipes.
//
// A Process is always reaped: wait() reaps it, and a Process destroyed or
// assigned over before that kills its child (SIGKILL) and reaps it, so no
// path leaves a zombie behind. Until it is reaped the process id stays this
// child's, so kill() can never reach a process that took the id over.
//
// The child's end is seen through a process descriptor (pidfd) where the
// system gives one; where it gives none (an older kernel, a filter that
// forbids the call, no descriptor left under the process's limit), reading
// asks whether the child has ended each time it wakes, and wakes at least
// every 50 ms to ask. Either way, what the child's own children keep open
// never holds the reading up once the child has ended, and the deadline
// holds for a child without pipes too.
//
// Threading: a Process is used by one thread at a time; any number of them
// may run on as many threads.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "process/file_descriptor.hpp"

namespace service {

// How a reaped child ended.
struct ProcessEnd {
  int status = -1;             // as wait4 gives it; -1 when the system could not tell
  long peak_resident_kib = 0;  // the child's peak resident memory, as the kernel counted it

  [[nodiscard]] bool exited() const;
  [[nodiscard]] int exit_code() const;  // REQUIRES: exited()
  [[nodiscard]] bool signaled() const;
  [[nodiscard]] int signal() const;  // REQUIRES: signaled()
  // Exited with status 0.
  [[nodiscard]] bool succeeded() const { return exited() && exit_code() == 0; }
};

// How read_until_end() stopped.
enum class ReadEnd {
  child_ended,         // the child ended by itself: its output is whole
  killed_at_deadline,  // the deadline came first; the child was killed
  killed_on_error,     // the pipes could not be watched; the child was killed
};

struct ProcessOutput {
  std::vector<std::string> texts;  // one per output pipe, in the plan's order
  ReadEnd end = ReadEnd::child_ended;
};

class Process {
 public:
  using Clock = std::chrono::steady_clock;

  Process(Process&& other) noexcept;
  Process& operator=(Process&& other) noexcept;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  ~Process();

  // Takes over `pid`, a child of this process that it did not spawn itself,
  // with the reading ends of its output pipes (output_pipes.hpp), in the
  // order their texts are to come. REQUIRES: `pid` is a child of this
  // process, not reaped yet, and owned by no other Process.
  static Process adopt(pid_t pid, std::vector<FileDescriptor> outputs) {
    return Process(pid, std::move(outputs));
  }

  // The child's process id; 0 once reaped.
  [[nodiscard]] pid_t id() const { return pid_; }

  // Reads every output pipe, all at once so that the child never blocks on a
  // full one, until the child has ended; then takes what the pipes still hold
  // and closes them. What the child's own children write after its end is
  // not waited for. At `deadline` (none: no limit) the child is killed, and
  // what it wrote until it ended is kept. Called once, before wait().
  [[nodiscard]] ProcessOutput read_until_end(std::optional<Clock::time_point> deadline);

  // Waits until the child has ended, without reaping it: its id still names
  // it, as a zombie, until wait(). REQUIRES: not reaped.
  void await_end() const;

  // Waits for the child's end and reaps it. REQUIRES: not reaped.
  ProcessEnd wait();

  // Sends SIGKILL; nothing once reaped.
  void kill() const;

 private:
  friend class SpawnPlan;
  Process(pid_t pid, std::vector<FileDescriptor> outputs);

  // Whether the child has ended: from poll's report on the process
  // descriptor, or asked of the system when there is none.
  [[nodiscard]] bool seen_ended(short events) const;
  void finish();

  pid_t pid_ = 0;
  std::vector<FileDescriptor> outputs_;
  FileDescriptor ended_;  // the process descriptor; closed where the system gave none
};

}  // namespace service
