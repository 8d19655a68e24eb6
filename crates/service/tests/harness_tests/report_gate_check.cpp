// report_gate_check CASE
//
// Closes the report gate while another thread is in the middle of a write
// of the report, and checks how long the closing waited and what may be
// written after it. The gate closes for the rest of the process's life, so
// each case runs in a process of its own:
//
//   write_in_progress: the write ends 300 ms after the closing starts; the
//     closing waits until then, not the whole second it may wait at most;
//   write_that_never_ends: the write outlasts that second; the closing
//     gives up after it;
//   write_on_the_closing_thread: the closing thread's own write (a signal
//     handler's, which interrupted it) is not waited for.
//
// After each, no write is permitted, on any thread. Exit status 0 when the
// case held.

#include <atomic>
#include <chrono>
#include <iostream>
#include <optional>
#include <string_view>
#include <thread>

#include "reporters/report_gate.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

struct Waited {
  milliseconds at_least;
  milliseconds at_most;
};

// Holds a write open on another thread for `hold` (none: no such thread),
// closes the gate once it is open, and returns how long the closing took.
milliseconds close_while_writing(std::optional<milliseconds> hold, bool own_write) {
  std::atomic<bool> writing{false};
  std::thread writer;
  if (hold) {
    writer = std::thread([&] {
      const harness::internal::ReportWrite write;
      writing.store(true);
      std::this_thread::sleep_for(*hold);
    });
    while (!writing.load()) std::this_thread::yield();
  }
  std::optional<harness::internal::ReportWrite> interrupted;
  if (own_write) interrupted.emplace();
  const auto start = Clock::now();
  harness::internal::close_report_gate();
  const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
  if (writer.joinable()) writer.join();
  return took;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view name = argc == 2 ? argv[1] : "";
  milliseconds took{};
  Waited expected{};
  if (name == "write_in_progress") {
    took = close_while_writing(milliseconds(300), false);
    expected = {milliseconds(250), milliseconds(900)};
  } else if (name == "write_that_never_ends") {
    took = close_while_writing(milliseconds(3000), false);
    expected = {milliseconds(900), milliseconds(2500)};
  } else if (name == "write_on_the_closing_thread") {
    took = close_while_writing(std::nullopt, true);
    expected = {milliseconds(0), milliseconds(500)};
  } else {
    std::cerr << "usage: report_gate_check write_in_progress|write_that_never_ends|"
                 "write_on_the_closing_thread\n";
    return 2;
  }
  bool permitted_after = false;
  std::thread([&] { permitted_after = harness::internal::ReportWrite().permitted(); }).join();
  permitted_after = permitted_after || harness::internal::ReportWrite().permitted();
  const bool held = took >= expected.at_least && took <= expected.at_most && !permitted_after;
  std::cout << (held ? "held: " : "FAILED: ") << name << ": the closing took " << took.count()
            << " ms, expected " << expected.at_least.count() << " to " << expected.at_most.count()
            << (permitted_after ? "; a write was permitted after it" : "") << '\n';
  return held ? 0 : 1;
}
