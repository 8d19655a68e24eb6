// Pieces that signal handlers may use: a fixed table of slots that threads
// fill and empty with atomic operations only, and a line assembled in a
// fixed buffer and written with one write(2).
//
// Neither allocates, locks or calls anything a handler may not call, so a
// handler can read the table and write a line while other threads change the
// table. What a handler reads is whatever the slots held at that moment.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <string_view>

namespace harness::internal {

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

  // Ends the line and writes it to `fd` in one call, so that it does not mix
  // with what other threads write.
  void write_to(int fd) {
    if (truncated_) {
      size_ = kRoom - 3;
      append("...");
    }
    text_[size_++] = '\n';
    ssize_t ignored = ::write(fd, text_.data(), size_);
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
