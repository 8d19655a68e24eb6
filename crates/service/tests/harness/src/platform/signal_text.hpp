// How reports name a signal: "signal 11 (SIGSEGV: segmentation fault)".
//
// The text comes from the C library's own tables, which do not depend on the
// locale, so a report reads the same on every machine. Not for use inside a
// signal handler: handlers use texts made with it beforehand.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>

namespace harness::internal {

// "signal 11 (SIGSEGV: segmentation fault)"; "signal 40" for a signal the
// C library has no name for.
std::string signal_description(int signal);

// How a process ended, from its wait status: "was killed by signal 11
// (SIGSEGV: segmentation fault)", "exited with status 3".
std::string how_process_ended(int status);

// The descriptions of a fixed set of signals, made before any handler needs
// them and kept in storage that stays valid while static objects are
// destroyed at exit, for handlers to read.
//
// The names are published once made: a handler that runs on a thread other
// than the one that prepared them (a thread started before main, say) reads
// them after an acquiring load that pairs with the preparing thread's
// release, so the reading is ordered after the writing.
template <std::size_t N>
class PreparedSignalNames {
 public:
  // REQUIRES: called once, before a handler that reads the names is installed.
  void prepare(const std::array<int, N>& signals) {
    for (std::size_t i = 0; i < N; ++i) {
      const std::string text = signal_description(signals[i]);
      names_[i].signal = signals[i];
      names_[i].size = text.copy(names_[i].text.data(), names_[i].text.size());
    }
    prepared_.store(true, std::memory_order_release);
  }

  // Async-signal-safe. "a signal" until the names are prepared.
  [[nodiscard]] std::string_view of(int signal) const noexcept {
    if (!prepared_.load(std::memory_order_acquire)) return "a signal";
    for (const Name& name : names_) {
      if (name.signal == signal) return {name.text.data(), name.size};
    }
    return "a signal";
  }

 private:
  struct Name {
    int signal = 0;
    std::array<char, 96> text{};
    std::size_t size = 0;
  };
  std::array<Name, N> names_{};
  std::atomic<bool> prepared_{false};
};

}  // namespace harness::internal
