#include "harness_suites.hpp"

#include <stdio.h>
#include <stdio_ext.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "service/harness/checks.hpp"
#include "service/harness/test_case.hpp"

namespace bench {
namespace {

// `Count` names made of `prefix` and a zero-padded decimal index, laid end
// to end in one constant array that the descriptors' names point into.
template <std::size_t Count, std::size_t Digits, std::size_t PrefixLength>
struct GeneratedNames {
  static constexpr std::size_t kLength = PrefixLength + Digits;
  std::array<char, Count * kLength> chars{};

  constexpr explicit GeneratedNames(const char (&prefix)[PrefixLength + 1]) {
    for (std::size_t i = 0; i < Count; ++i) {
      char* name = chars.data() + i * kLength;
      for (std::size_t c = 0; c < PrefixLength; ++c) name[c] = prefix[c];
      std::size_t index = i;
      for (std::size_t d = Digits; d > 0; --d, index /= 10) {
        name[PrefixLength + d - 1] = static_cast<char>('0' + index % 10);
      }
    }
  }

  constexpr std::string_view operator[](std::size_t i) const {
    return {chars.data() + i * kLength, kLength};
  }
};

template <std::size_t Count, class Names>
constexpr std::array<harness::TestDescriptor, Count> generate_suite(const Names& names,
                                                                    harness::RunFunction run) {
  std::array<harness::TestDescriptor, Count> suite{};
  for (std::size_t i = 0; i < Count; ++i) {
    suite[i] = harness::describe(names[i], __FILE__, {0, 0, 0}, run, harness::TestKind::unit);
  }
  return suite;
}

constexpr GeneratedNames<kTrivialTests, 4, 8> kTrivialNames("trivial_");
constexpr GeneratedNames<kSpinTests, 4, 5> kSpinNames("spin_");
constexpr GeneratedNames<kWriteTests, 3, 6> kWriteNames("write_");
constexpr GeneratedNames<kWriteTests, 3, 7> kPrintfNames("printf_");
constexpr GeneratedNames<kWriteTests, 3, 11> kDescriptorNames("descriptor_");

constexpr auto kTrivialSuite =
    generate_suite<kTrivialTests>(kTrivialNames, &harness::run_body<&trivial_body>);
constexpr auto kSpinSuite = generate_suite<kSpinTests>(kSpinNames, &harness::run_body<&spin_body>);
constexpr auto kWriteSuite =
    generate_suite<kWriteTests>(kWriteNames, &harness::run_body<&write_body>);
constexpr auto kPrintfSuite =
    generate_suite<kWriteTests>(kPrintfNames, &harness::run_body<&printf_body>);
constexpr auto kDescriptorSuite =
    generate_suite<kWriteTests>(kDescriptorNames, &harness::run_body<&descriptor_body>);

static_assert(harness::is_strictly_sorted(kTrivialSuite));
static_assert(harness::is_strictly_sorted(kSpinSuite));
static_assert(harness::is_strictly_sorted(kWriteSuite));
static_assert(harness::is_strictly_sorted(kPrintfSuite));
static_assert(harness::is_strictly_sorted(kDescriptorSuite));
static_assert(kTrivialSuite[1].name == "trivial_0001" && kWriteSuite[199].name == "write_199");

std::int64_t thread_cpu_nanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

// Accepts everything and keeps nothing: the cheapest place a stream can
// write to, so that writing to it costs the stream machinery alone.
class DiscardingBuffer final : public std::streambuf {
 protected:
  std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
};

// One line of the 64 KiB a write body prints.
constexpr std::array<char, kLineBytes> kLine = [] {
  std::array<char, kLineBytes> line{};
  for (std::size_t i = 0; i + 1 < kLineBytes; ++i) line[i] = static_cast<char>('a' + i % 26);
  line[kLineBytes - 1] = '\n';
  return line;
}();

// The lines as one NUL-terminated text each, for printf.
const char* line_text() {
  static const std::string text(kLine.data(), kLine.size());
  return text.c_str();
}

void write_lines(std::ostream& out) {
  const std::string_view line(kLine.data(), kLine.size());
  for (std::size_t written = 0; written < kWriteBytes; written += kLineBytes) out << line;
}

void print_lines(FILE* out) {
  const char* line = line_text();
  for (std::size_t written = 0; written < kWriteBytes; written += kLineBytes) {
    std::fprintf(out, "%s", line);
  }
}

// write(2)'s shape, doing nothing: the floor of writing to a descriptor.
[[gnu::noinline]] ssize_t write_nowhere(int, const void*, std::size_t size) {
  return static_cast<ssize_t>(size);
}

void write_lines_to(ssize_t (*write)(int, const void*, std::size_t)) {
  for (std::size_t written = 0; written < kWriteBytes; written += kLineBytes) {
    CHECK(write(STDOUT_FILENO, kLine.data(), kLine.size()) == static_cast<ssize_t>(kLineBytes));
  }
}

// A stdio stream of the calling thread's own that discards what it is
// given, unbuffered and without a lock: printing to it costs the formatting
// alone, as a sink that costs nothing would. Closed by the caller.
FILE* open_discarding_stream() {
  cookie_io_functions_t functions{};
  functions.write = [](void*, const char*, std::size_t size) { return static_cast<ssize_t>(size); };
  FILE* stream = ::fopencookie(nullptr, "w", functions);
  CHECK(stream != nullptr);
  std::setvbuf(stream, nullptr, _IONBF, 0);
  ::__fsetlocking(stream, FSETLOCKING_BYCALLER);
  return stream;
}

// The copies of the copy phase live as long as captured output does (to the
// end of the run), so both land in memory that is new to the process.
std::mutex kept_copies_mutex;
std::vector<std::unique_ptr<std::string>> kept_copies;

BodyTotals totals;

// Times, on the calling thread, `floor` (the same lines written where they
// cost nothing), `captured` (written through the captured route) and one
// copy of the 64 KiB, into the totals.
template <class Floor, class Captured>
void time_capture(Floor floor, Captured captured) {
  static const std::string block = [] {
    std::string text;
    for (std::size_t i = 0; i < kWriteBytes / kLineBytes; ++i)
      text.append(kLine.data(), kLineBytes);
    return text;
  }();
  totals.runs.fetch_add(1, std::memory_order_relaxed);
  const std::int64_t t0 = thread_cpu_nanoseconds();
  floor();
  const std::int64_t t1 = thread_cpu_nanoseconds();
  captured();
  const std::int64_t t2 = thread_cpu_nanoseconds();
  auto copy = std::make_unique<std::string>(block);
  const std::int64_t t3 = thread_cpu_nanoseconds();
  {
    std::lock_guard lock(kept_copies_mutex);
    kept_copies.push_back(std::move(copy));
  }
  totals.discard_nanoseconds.fetch_add(static_cast<std::uint64_t>(t1 - t0));
  totals.stream_nanoseconds.fetch_add(static_cast<std::uint64_t>(t2 - t1));
  totals.copy_nanoseconds.fetch_add(static_cast<std::uint64_t>(t3 - t2));
}

}  // namespace

harness::Registry trivial_suite() { return kTrivialSuite; }
harness::Registry spin_suite() { return kSpinSuite; }
harness::Registry write_suite() { return kWriteSuite; }
harness::Registry printf_suite() { return kPrintfSuite; }
harness::Registry descriptor_suite() { return kDescriptorSuite; }

void trivial_body() {
  totals.runs.fetch_add(1, std::memory_order_relaxed);
  volatile unsigned seed = 12345;
  const unsigned value = seed * 3 + 7;
  CHECK(value % 3 == 1);
}

void spin_body() {
  totals.runs.fetch_add(1, std::memory_order_relaxed);
  const std::int64_t start = thread_cpu_nanoseconds();
  while (thread_cpu_nanoseconds() - start < kSpinNanoseconds) {
  }
}

void write_body() {
  // One stream object for every test, as std::cout is: each insertion
  // updates the stream's own state (its width), and with tests writing side
  // by side that shared state costs as much as the writing. Writing to a
  // shared discarding stream first leaves what capture itself adds.
  static DiscardingBuffer discarding;
  static std::ostream discard(&discarding);
  time_capture([] { write_lines(discard); }, [] { write_lines(std::cout); });
}

void printf_body() {
  time_capture(
      [] {
        FILE* discard = open_discarding_stream();
        print_lines(discard);
        std::fclose(discard);
      },
      [] { print_lines(stdout); });
}

void descriptor_body() {
  // Through a pointer the compiler cannot see through, as the call of
  // write() is.
  static ssize_t (*volatile nowhere)(int, const void*, std::size_t) = &write_nowhere;
  time_capture([] { write_lines_to(nowhere); }, [] { write_lines_to(&::write); });
}

BodyTotals& body_totals() { return totals; }

void reset_body_totals() {
  totals.runs = 0;
  totals.discard_nanoseconds = 0;
  totals.stream_nanoseconds = 0;
  totals.copy_nanoseconds = 0;
  std::lock_guard lock(kept_copies_mutex);
  kept_copies.clear();
}

}  // namespace bench
