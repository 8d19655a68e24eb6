#include "reporters/report_gate.hpp"

#include <time.h>

#include <atomic>

namespace harness::internal {
namespace {

// Sequentially consistent on both sides: a write that starts as the gate
// closes either sees it closed or is seen by the closing, which waits for it.
std::atomic<bool> closed{false};
std::atomic<int> writes_in_progress{0};
thread_local int writes_on_this_thread = 0;

}  // namespace

ReportWrite::ReportWrite() {
  writes_in_progress.fetch_add(1);
  ++writes_on_this_thread;
  permitted_ = !closed.load();
}

ReportWrite::~ReportWrite() {
  --writes_on_this_thread;
  writes_in_progress.fetch_sub(1);
}

void close_report_gate() {
  closed.store(true);
  constexpr int kLongestWaitMilliseconds = 1000;
  for (int waited = 0; waited < kLongestWaitMilliseconds; ++waited) {
    if (writes_in_progress.load() - writes_on_this_thread <= 0) return;
    const timespec millisecond{0, 1000L * 1000};
    ::nanosleep(&millisecond, nullptr);
  }
}

}  // namespace harness::internal
