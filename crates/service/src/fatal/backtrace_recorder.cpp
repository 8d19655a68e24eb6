#include "service/fatal/backtrace_recorder.hpp"

#include <atomic>

namespace service {
namespace {

// Constant-initialised, so that it holds null before any static constructor
// of any library runs, and a raise during static initialisation reads it
// safely.
constinit std::atomic<BacktraceRecorder> recorder{nullptr};

}  // namespace

bool install_backtrace_recorder(BacktraceRecorder wanted) noexcept {
  BacktraceRecorder expected = nullptr;
  // Release: a thread that reads the recorder sees whatever its installer
  // set up before installing it.
  return recorder.compare_exchange_strong(expected, wanted, std::memory_order_acq_rel,
                                          std::memory_order_acquire) ||
         expected == wanted;
}

BacktraceRecorder installed_backtrace_recorder() noexcept {
  return recorder.load(std::memory_order_acquire);
}

}  // namespace service
