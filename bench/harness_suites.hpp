// The generated suites the harness benchmark runs, and the bodies they share
// with the GoogleTest peer.
//
// Each suite is a registry of its own, built at compile time with names of
// one prefix and a zero-padded index ("trivial_0000" ...), so that names
// ascend in byte order as a registry requires. The bodies:
//
//   trivial  a few arithmetic operations and one passing check
//   spin     1 ms of the thread's CPU time, spent spinning on that clock
//   write    64 KiB to std::cout, as 1,024 lines of 64 bytes; besides, it
//            times three things on its own thread for the capture figures:
//            the same lines written to a stream that discards them (one
//            stream shared by every test, like std::cout), the lines written
//            to std::cout, and one copy of the 64 KiB
//   printf   the same with printf: the lines printed to a stdio stream of
//            the test's own that discards them (unbuffered and unlocked, so
//            that it costs the formatting alone), then printed to stdout,
//            and one copy
//   descriptor the same with write(2) on descriptor 1: the lines given to a
//            function that does nothing, then to write(), and one copy
//
// Bodies count their runs, so a driver can check that a run ran them all.
// Threading: bodies run on any thread; the counters are atomic.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "service/harness/descriptor.hpp"

namespace bench {

inline constexpr std::size_t kTrivialTests = 2000;
inline constexpr std::size_t kSpinTests = 2000;
inline constexpr std::size_t kWriteTests = 200;
inline constexpr std::size_t kWriteBytes = 64 * 1024;
inline constexpr std::size_t kLineBytes = 64;
inline constexpr std::int64_t kSpinNanoseconds = 1'000'000;

harness::Registry trivial_suite();
harness::Registry spin_suite();
harness::Registry write_suite();
harness::Registry printf_suite();
harness::Registry descriptor_suite();

void trivial_body();
void spin_body();
void write_body();
void printf_body();
void descriptor_body();

// What the bodies have done since the last reset, summed over threads.
struct BodyTotals {
  std::atomic<std::uint64_t> runs{0};
  // write, printf, descriptor: nanoseconds of thread CPU time of each
  // phase (the floor, the captured route, the copy)
  std::atomic<std::uint64_t> discard_nanoseconds{0};
  std::atomic<std::uint64_t> stream_nanoseconds{0};
  std::atomic<std::uint64_t> copy_nanoseconds{0};
};

BodyTotals& body_totals();
// Zeroes the totals and releases the copies the write bodies kept.
// REQUIRES: no body is running.
void reset_body_totals();

}  // namespace bench
