// TestContext: what a running test shares with every thread it starts,
// directly or through threads of its own: the test's captured output, what
// any of those threads writes to standard output or standard error while
// the test runs (in_process/capture.hpp routes the writes here), and the
// record of the test's failures, which any of them may add to while the
// test runs (test_failures.hpp). Both executors bind one to the thread that
// runs the test: a test thread of this process, which captures, and the
// main thread of a test's child process, which does not (its output goes
// to its parent as written).
//
// Ownership: a context is counted. The test's own thread holds it from the
// test's start (OwnTestContext); each thread started while it is bound
// holds it too, from its start to its end (test_threads.hpp). The last to
// let go frees it, so a thread that outlives its test never reaches freed
// memory.
//
// Threading: the test's own thread appends without a lock until it starts
// its first thread, when only it can reach the context; from then on every
// append takes the context's lock, a spin lock held only for the copy. When
// the test ends its thread closes the record of failures (a failure
// reported later fails nothing), then the output, and takes the text; a
// thread still running writes to the console from then on. The failures are
// kept under the same lock, so that a failure is recorded exactly when its
// report lands in the output.
//
// Each thread's binding is a thread-local value read by the write paths, so
// that a write that nothing captures costs a load and a test. A write made
// while the same thread is in the middle of an append (from a signal
// handler) is refused, and goes to the console instead of into a half-made
// append. After fork(), the child's one thread forgets its binding: the
// child writes to its own descriptors, never into a copy of the parent's
// buffers.
#pragma once

#include <limits.h>
#include <sys/types.h>
#include <sys/uio.h>

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "service/harness/descriptor.hpp"

namespace harness::internal {

class TestContext;

// What a thread is bound to. Kept trivial, so that reading it is one
// thread-local load without a call.
struct ThreadBinding {
  TestContext* context = nullptr;
  bool captures = false;   // the context captures, and this thread may append
  bool owner = false;      // the test's own thread
  bool appending = false;  // in the middle of an append: a nested write is refused
};

extern constinit thread_local ThreadBinding this_threads_binding;

// A failure as the test's result shows it: its text and its place
// ("PATH:LINE:COLUMN", or empty when unknown).
struct RecordedFailure {
  std::string message;
  std::string location;
};

// How TestContext::record_failure took a failure.
enum class FailureTaken {
  into_output,  // recorded, and its report appended to the captured output
  recorded,     // recorded; the report is for the caller to write, as nothing captures it
  too_late,     // the test had ended: nothing recorded, nothing appended
};

// A cache line of its own: the contexts of tests running side by side are
// written on every append, and must not share one.
class alignas(64) TestContext {
 public:
  // A context for `test` holding one reference, for its own thread, that
  // captures when `capture`; null when no memory could be had.
  static TestContext* make(const TestDescriptor& test, bool capture) noexcept;

  TestContext(const TestContext&) = delete;
  TestContext& operator=(const TestContext&) = delete;

  [[nodiscard]] const TestDescriptor& test() const { return *test_; }
  [[nodiscard]] bool captures() const { return capture_; }

  // One more reference, for a thread about to start.
  void hold() noexcept { references_.fetch_add(1, std::memory_order_relaxed); }
  // One reference fewer; the last frees the context.
  void release() noexcept;

  // Appends `size` bytes of `data` for the calling thread, bound as
  // `binding` says; false, with nothing appended, when the output is
  // closed or memory ran out, and the caller writes to the console.
  bool append(const ThreadBinding& binding, const char* data, std::size_t size) noexcept {
    // The test's own thread alone, into room it has: a copy and no more.
    if (binding.owner && !shared_ && text_.capacity() - text_.size() >= size) {
      this_threads_binding.appending = true;
      text_.append(data, size);
      this_threads_binding.appending = false;
      return true;
    }
    const iovec piece{const_cast<char*>(data), size};
    return append_pieces(binding, &piece, 1);
  }
  // The same for `count` pieces, appended as one.
  bool append_pieces(const ThreadBinding& binding, const iovec* pieces, int count) noexcept;

  // Records `failure` as the test's, the first such being the test's
  // failure, and appends `report` to the captured output, both at once;
  // for the calling thread, bound as `binding` says.
  FailureTaken record_failure(const ThreadBinding& binding, RecordedFailure&& failure,
                              std::string_view report) noexcept;

  // Closes the record of failures and gives the first one, absent when none
  // was recorded: from now on record_failure takes none. REQUIRES: on the
  // test's own thread, once.
  std::optional<RecordedFailure> close_failures() noexcept;

  // How each death check reached so far on the test's own thread came out,
  // in order: 'h' held, 'f' failed (child_process/death_check.hpp).
  // REQUIRES: on the test's own thread.
  [[nodiscard]] std::string& death_check_outcomes() noexcept { return death_checks_; }

  // Writes the output to `fd` with raw system calls, for the crash line of
  // the calling thread, when that is safe: this thread is not appending and
  // no other thread holds the lock. Async-signal-safe.
  void write_for_crash(int fd) noexcept;

 private:
  friend class OwnTestContext;
  friend TestContext* context_for_new_thread() noexcept;
  TestContext(const TestDescriptor& test, bool capture) noexcept
      : test_(&test), capture_(capture) {}
  ~TestContext() = default;

  bool append_alone(const iovec* pieces, int count) noexcept;
  // Locks when another thread may reach the context, for the scope.
  class Guard;
  bool append_locked(const iovec* pieces, int count) noexcept;
  bool try_lock() noexcept { return !locked_.exchange(true, std::memory_order_acquire); }
  void lock() noexcept;
  void unlock() noexcept { locked_.store(false, std::memory_order_release); }

  const TestDescriptor* test_;
  const bool capture_;
  // Written by the owner only: true once it has started a thread. Others
  // take the lock whatever it says.
  bool shared_ = false;
  bool open_ = true;                              // under the lock once shared
  std::string text_;                              // likewise
  bool failures_open_ = true;                     // likewise
  std::optional<RecordedFailure> first_failure_;  // likewise
  std::string death_checks_;                      // the own thread's alone
  std::atomic<bool> locked_{false};
  std::atomic<int> references_{1};
};

// Binds a new context to the test's own thread for its lifetime (the
// binding it replaces comes back after it). REQUIRES: made and destroyed on
// one thread, and close() called before destruction unless make failed.
class OwnTestContext {
 public:
  OwnTestContext(const TestDescriptor& test, bool capture, std::string&& buffer) noexcept;
  // The same with `made`, a context made by TestContext::make (or null, as
  // when make failed), whose reference this thread takes over. A starting
  // thread that makes the context and keeps a reference of its own until it
  // has joined this one spares the test's thread the allocator: a thread
  // that never allocates nor frees never sets up the allocator's per-thread
  // cache, nor hands it back as it ends.
  OwnTestContext(TestContext* made, std::string&& buffer) noexcept;
  ~OwnTestContext();
  OwnTestContext(const OwnTestContext&) = delete;
  OwnTestContext& operator=(const OwnTestContext&) = delete;

  // Ends the capture and gives the text written (`buffer` as it was, when
  // nothing captured); the thread's earlier binding is back.
  std::string close() noexcept;

 private:
  TestContext* context_;
  ThreadBinding previous_;
  std::string fallback_;  // the buffer, when no context could be made
};

// Binds the context a starting thread held for it (null: none) to the new
// thread for its lifetime, and lets go of it at the end.
class InheritedTestContext {
 public:
  explicit InheritedTestContext(TestContext* context) noexcept;
  ~InheritedTestContext();
  InheritedTestContext(const InheritedTestContext&) = delete;
  InheritedTestContext& operator=(const InheritedTestContext&) = delete;

 private:
  TestContext* context_;
};

// The calling thread's context with a reference held for a thread it is
// about to start (released by the InheritedTestContext of that thread, or by
// the caller should the thread not start); null when the thread is bound to
// none.
TestContext* context_for_new_thread() noexcept;

// Appends to the calling thread's captured output; false when nothing
// captures it (the caller writes to the console).
inline bool capture_on_this_thread(const char* data, std::size_t size) noexcept {
  const ThreadBinding& binding = this_threads_binding;
  if (!binding.captures || binding.appending) return false;
  return binding.context->append(binding, data, size);
}

// The same for `count` pieces, appended as one; their total size when
// captured.
inline std::optional<ssize_t> capture_pieces_on_this_thread(const iovec* pieces,
                                                            int count) noexcept {
  const ThreadBinding& binding = this_threads_binding;
  if (!binding.captures || binding.appending) return std::nullopt;
  std::size_t total = 0;
  for (int i = 0; i < count; ++i) total += pieces[i].iov_len;
  if (total > static_cast<std::size_t>(SSIZE_MAX)) return std::nullopt;
  if (!binding.context->append_pieces(binding, pieces, count)) return std::nullopt;
  return static_cast<ssize_t>(total);
}

// The calling thread's captured output written to `fd` for the crash line,
// when it has any and that is safe (TestContext::write_for_crash).
void write_this_threads_output_for_crash(int fd) noexcept;

// Forgets the calling thread's binding; for the child of a fork().
void forget_this_threads_context() noexcept;

}  // namespace harness::internal
