// Pieces that signal handlers may use: a fixed table of slots that threads
// fill and empty with atomic operations only, a line assembled in a fixed
// buffer and written with one write system call, and the raw writes and end
// of the process that the harness's own last words go through.
//
// None allocates, locks or calls anything a handler may not call, so a
// handler can read the table and write a line while other threads change the
// table. What a handler reads is whatever the slots held at that moment.
//
// The writes here are system calls made directly, not calls of write(): the
// harness routes the write() of a test's threads into the test's captured
// output (in_process/capture.hpp), and what the harness itself says as the
// process ends must reach the console whichever thread says it.
#pragma once

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <string_view>

namespace harness::internal {

// Writes `size` bytes of `data` through `write_some(data, size)`, which
// returns what write() would, going on after a partial write or an
// interruption; how many bytes were written, fewer than `size` (errno as
// the last call left it) when the rest was refused.
template <class WriteSome>
std::size_t write_whole(WriteSome write_some, const char* data, std::size_t size) noexcept {
  std::size_t done = 0;
  while (done < size) {
    const long written = write_some(data + done, size - done);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) break;
    if (written == 0) {
      errno = EIO;
      break;
    }
    done += static_cast<std::size_t>(written);
  }
  return done;
}

// Writes `size` bytes of `data` to `fd` through the system call itself;
// false when the descriptor refused some.
inline bool write_raw(int fd, const char* data, std::size_t size) noexcept {
  const auto write_some = [fd](const char* rest, std::size_t left) {
    return ::syscall(SYS_write, fd, rest, left);
  };
  return write_whole(write_some, data, size) == size;
}

// Ends the whole process at once with `status`, as _exit() does, through the
// system call itself: nothing that stands in front of _exit() runs.
[[noreturn]] inline void end_process_raw(int status) noexcept {
  for (;;) ::syscall(SYS_exit_group, status);
}

// N slots, each empty (T{}) or holding a value. T must be a type whose
// std::atomic is lock-free: a pointer or an integer.
template <class T, std::size_t N>
class SignalSafeSlots {
 public:
  static_assert(std::atomic<T>::is_always_lock_free);
  static constexpr std::size_t kFull = N;

  // Puts `value` (not T{}) into a free slot; the slot's index, or kFull when
  // every slot is taken.
  std::size_t claim(T value) {
    for (std::size_t i = 0; i < N; ++i) {
      // A taken slot is passed over on a read: an exchange, even one that
      // fails, would take the slot's cache line from every other processor
      // whose thread holds a slot on it.
      if (slots_[i].load(std::memory_order_relaxed) != T{}) continue;
      T empty{};
      if (slots_[i].compare_exchange_strong(empty, value, std::memory_order_acq_rel)) return i;
    }
    return kFull;
  }

  // Empties the slot that claim() returned; kFull is allowed and does nothing.
  void release(std::size_t index) {
    if (index < N) slots_[index].store(T{}, std::memory_order_release);
  }

  // Calls `visit(index, value)` for each slot that holds a value.
  template <class Visit>
  void for_each(Visit visit) const {
    for (std::size_t i = 0; i < N; ++i) {
      const T value = slots_[i].load(std::memory_order_acquire);
      if (value != T{}) visit(i, value);
    }
  }

 private:
  std::array<std::atomic<T>, N> slots_{};
};

// A line built in place; text beyond its room is cut and marked with "...".
class SignalSafeLine {
 public:
  SignalSafeLine& append(std::string_view text) {
    for (const char c : text) {
      if (size_ == kRoom) {
        truncated_ = true;
        break;
      }
      text_[size_++] = c;
    }
    return *this;
  }

  SignalSafeLine& append_number(std::size_t value) {
    std::array<char, 20> digits{};
    std::size_t count = 0;
    do {
      digits[count++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    while (count > 0) append(std::string_view(&digits[--count], 1));
    return *this;
  }

  // Ends the line and writes it to `fd` in one system call, so that it does
  // not mix with what other threads write, and never into a test's output.
  void write_to(int fd) {
    if (truncated_) {
      size_ = kRoom - 3;
      append("...");
    }
    text_[size_++] = '\n';
    const long ignored = ::syscall(SYS_write, fd, text_.data(), size_);
    (void)ignored;
  }

 private:
  static constexpr std::size_t kRoom = 2047;  // and the line break
  std::array<char, kRoom + 1> text_{};
  std::size_t size_ = 0;
  bool truncated_ = false;
};

// Puts back the default action of `signal` and raises it again, so that the
// process ends as the signal would have ended it, exit status and core dump
// alike. For the end of a handler.
inline void end_with_default_action(int signal) {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(signal, &default_action, nullptr);
  raise(signal);
}

}  // namespace harness::internal
