// StackPool: stacks for threads, each with a guard page below it, handed
// out and taken back again, so that starting a thread maps no memory.
//
// Mapping a stack for each new thread costs more than a short test does, and
// while tests run it waits on the same lock of the process's memory map as
// their page faults. A pool maps the stacks it expects to need in one go when
// it is made, and maps one more only when all of those are in use.
//
// A pool may give each stack an alternate signal stack of its own, mapped
// with it just above it, for its threads to install: it comes and goes with
// the stack, so no thread allocates one or hands one back. Nothing guards it
// from below, where the thread's own bookkeeping lies at the top of its
// stack, so a signal handler running on it must stay far within its size.
//
// Threading: take() and give_back() may be called from any thread.
// REQUIRES: every stack taken is given back before the pool is destroyed,
// and only once the thread that ran on it has been joined.
#pragma once

#include <pthread.h>
#include <signal.h>

#include <cstddef>
#include <mutex>
#include <vector>

#include "text/result.hpp"

namespace harness::internal {

class StackPool {
 public:
  struct Stack {
    void* base = nullptr;  // lowest usable address, above the guard page
    std::size_t size = 0;
    void* alternate = nullptr;  // the alternate signal stack; null when the pool has none
    std::size_t alternate_size = 0;
  };

  // Stacks of `size` bytes (0: as deep as a default thread's), `prepared` of
  // them mapped at once when the system allows it, each with an alternate
  // signal stack of `alternate_size` bytes (rounded up to pages) unless 0.
  StackPool(std::size_t size, std::size_t prepared, std::size_t alternate_size = 0);
  ~StackPool();
  StackPool(const StackPool&) = delete;
  StackPool& operator=(const StackPool&) = delete;

  // A free stack, or a newly mapped one; the system's error when none can
  // be had (the address space is exhausted).
  Result<Stack> take();
  void give_back(Stack stack);

  // Starts `body(argument)` on a thread of its own that runs on a stack of
  // this pool, recorded in `stack`; the system's error when it refused (the
  // stack is then given back). The thread begins with the signal mask
  // `mask` when given, else with the calling thread's. Give `stack` back
  // once `thread` has been joined.
  Result<void> start_thread(pthread_t& thread, void* (*body)(void*), void* argument, Stack& stack,
                            const sigset_t* mask = nullptr);

 private:
  // Maps `count` stacks in one region; the system's error when it cannot.
  Result<void> map(std::size_t count);  // REQUIRES: mutex_ held

  std::mutex mutex_;
  std::size_t size_ = 0;
  std::size_t guard_ = 0;
  std::size_t alternate_size_ = 0;
  std::vector<Stack> free_;
  struct Region {
    void* base;
    std::size_t bytes;
  };
  std::vector<Region> regions_;
};

}  // namespace harness::internal
