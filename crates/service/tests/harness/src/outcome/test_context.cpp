#include "outcome/test_context.hpp"

#include <sched.h>

#include <algorithm>
#include <cstdlib>
#include <new>

#include "platform/signal_safe.hpp"

namespace harness::internal {

constinit thread_local ThreadBinding this_threads_binding;

namespace {

// Marks the calling thread as appending for the scope, so that a write made
// by a signal handler on it meanwhile goes to the console.
class Appending {
 public:
  Appending() noexcept { this_threads_binding.appending = true; }
  ~Appending() { this_threads_binding.appending = false; }
  Appending(const Appending&) = delete;
  Appending& operator=(const Appending&) = delete;
};

// Appends every piece to `text`, or none of them when the room for all
// cannot be had.
bool append_all(std::string& text, const iovec* pieces, int count) noexcept {
  std::size_t total = 0;
  for (int i = 0; i < count; ++i) total += pieces[i].iov_len;
  try {
    if (text.capacity() - text.size() < total) {
      // Doubling as append would, so that a flood of small writes is copied
      // a bounded number of times.
      text.reserve(std::max(text.size() + total, 2 * text.capacity()));
    }
  } catch (...) {
    return false;
  }
  for (int i = 0; i < count; ++i) {
    text.append(static_cast<const char*>(pieces[i].iov_base), pieces[i].iov_len);
  }
  return true;
}

}  // namespace

TestContext* TestContext::make(const TestDescriptor& test, bool capture) noexcept {
  // From the C library, not operator new, which the program may have replaced to
  // count or check allocations.
  void* memory = std::aligned_alloc(alignof(TestContext), sizeof(TestContext));
  if (memory == nullptr) return nullptr;
  return new (memory) TestContext(test, capture);
}

void TestContext::release() noexcept {
  if (references_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  this->~TestContext();
  std::free(this);
}

bool TestContext::append_alone(const iovec* pieces, int count) noexcept {
  const Appending appending;
  return append_all(text_, pieces, count);
}

bool TestContext::append_locked(const iovec* pieces, int count) noexcept {
  const Appending appending;
  lock();
  const bool appended = open_ && append_all(text_, pieces, count);
  unlock();
  return appended;
}

bool TestContext::append_pieces(const ThreadBinding& binding, const iovec* pieces,
                                int count) noexcept {
  if (binding.owner && !shared_) return append_alone(pieces, count);
  return append_locked(pieces, count);
}

// The context's lock for the scope, unless the test's own thread is alone
// with it; the calling thread counts as appending meanwhile, so that a write
// from a signal handler on it cannot wait for the lock it holds.
class TestContext::Guard {
 public:
  Guard(TestContext& context, bool alone) noexcept : context_(alone ? nullptr : &context) {
    if (context_ != nullptr) context_->lock();
  }
  ~Guard() {
    if (context_ != nullptr) context_->unlock();
  }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

 private:
  const Appending appending_;
  TestContext* context_;
};

FailureTaken TestContext::record_failure(const ThreadBinding& binding, RecordedFailure&& failure,
                                         std::string_view report) noexcept {
  const Guard guard(*this, binding.owner && !shared_);
  if (!failures_open_) return FailureTaken::too_late;
  if (!first_failure_) first_failure_ = std::move(failure);
  const iovec piece{const_cast<char*>(report.data()), report.size()};
  return capture_ && open_ && append_all(text_, &piece, 1) ? FailureTaken::into_output
                                                           : FailureTaken::recorded;
}

std::optional<RecordedFailure> TestContext::close_failures() noexcept {
  const Guard guard(*this, !shared_);
  failures_open_ = false;
  return std::move(first_failure_);
}

void TestContext::lock() noexcept {
  // Held only for a copy: a thread that finds it taken gives way rather
  // than sleeping.
  while (!try_lock()) ::sched_yield();
}

void TestContext::write_for_crash(int fd) noexcept {
  const ThreadBinding& binding = this_threads_binding;
  if (binding.appending || !capture_) return;
  const bool alone = binding.owner && !shared_;
  if (!alone && !try_lock()) return;
  if (open_ && !text_.empty()) {
    write_raw(fd, text_.data(), text_.size());
    if (text_.back() != '\n') write_raw(fd, "\n", 1);
  }
  if (!alone) unlock();
}

OwnTestContext::OwnTestContext(const TestDescriptor& test, bool capture,
                               std::string&& buffer) noexcept
    : OwnTestContext(TestContext::make(test, capture), std::move(buffer)) {}

OwnTestContext::OwnTestContext(TestContext* made, std::string&& buffer) noexcept
    : context_(made), previous_(this_threads_binding) {
  if (context_ == nullptr) {
    fallback_ = std::move(buffer);
    return;
  }
  context_->text_ = std::move(buffer);
  this_threads_binding = {.context = context_, .captures = context_->captures(), .owner = true};
}

OwnTestContext::~OwnTestContext() {
  if (context_ != nullptr) close();
}

std::string OwnTestContext::close() noexcept {
  if (context_ == nullptr) return std::move(fallback_);
  TestContext& context = *context_;
  std::string text;
  {
    const TestContext::Guard guard(context, !context.shared_);
    context.failures_open_ = false;
    context.open_ = false;
    text = std::move(context.text_);
  }
  this_threads_binding = previous_;
  context_ = nullptr;
  context.release();
  return text;
}

InheritedTestContext::InheritedTestContext(TestContext* context) noexcept : context_(context) {
  if (context_ == nullptr) return;
  this_threads_binding = {.context = context_, .captures = context_->captures()};
}

InheritedTestContext::~InheritedTestContext() {
  if (context_ == nullptr) return;
  this_threads_binding = {};
  context_->release();
}

TestContext* context_for_new_thread() noexcept {
  const ThreadBinding& binding = this_threads_binding;
  TestContext* context = binding.context;
  if (context == nullptr) return nullptr;
  // From now on another thread may reach the output: every append locks.
  if (binding.owner) context->shared_ = true;
  context->hold();
  return context;
}

void write_this_threads_output_for_crash(int fd) noexcept {
  if (TestContext* context = this_threads_binding.context) context->write_for_crash(fd);
}

void forget_this_threads_context() noexcept { this_threads_binding = {}; }

}  // namespace harness::internal
