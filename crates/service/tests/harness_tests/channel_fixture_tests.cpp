// A registry of tests that meddle with what the harness reads them through:
// they leave a process behind that keeps their output open, write what
// looks like the harness's record on descriptors that are not theirs, and
// close every descriptor they did not open, as daemon code does, or their
// standard output and error. A harness must still see each test end when
// its process ends, take its result from nothing but what it sent itself,
// name a result it could not get, and show a failure whose report had
// nowhere to go.
//
// All of them are ignored: run in the harness's own process they would
// write on, or close, what it holds. Only runs that ask for them, each in a
// process of its own, run them. The process that
// `leaves_a_process_holding_its_output` leaves behind holds whatever output
// the run has for a while, so a run that asks for it also ends that process.

#include <unistd.h>

#include <iostream>
#include <string_view>

#include "service/harness/checks.hpp"
#include "service/harness/test_case.hpp"
#include "service/harness/test_main.hpp"

namespace {

// How long the process a test leaves behind lives, unless ended sooner.
constexpr unsigned kLingeringSeconds = 15;

}  // namespace

SERVICE_TEST(closes_every_descriptor_above_2_and_passes) { ::closefrom(STDERR_FILENO + 1); }

// Its failure report has nowhere to go.
SERVICE_TEST(closes_standard_output_and_error_then_fails) {
  ::close(STDOUT_FILENO);
  ::close(STDERR_FILENO);
  CHECK(false);
}

SERVICE_TEST(leaves_a_process_holding_its_output) {
  const pid_t pid = ::fork();
  CHECK(pid >= 0);
  if (pid == 0) {
    ::sleep(kLingeringSeconds);
    ::_exit(0);
  }
  std::cout << "left a process behind\n";
}

// What the harness once took for a passing test's record.
SERVICE_TEST(writes_a_passing_record_on_descriptor_3_then_fails) {
  constexpr std::string_view kPassed = "P-1\n";
  (void)!::write(3, kPassed.data(), kPassed.size());
  CHECK(false);
}

SERVICE_TEST(writes_passing_records_on_every_descriptor_above_2_then_fails) {
  constexpr std::string_view kPassed = "P-1\n0000000000000000 P- 1 0 0\n";
  for (int fd = STDERR_FILENO + 1; fd < 1024; ++fd) {
    (void)!::write(fd, kPassed.data(), kPassed.size());
  }
  CHECK(false);
}

constexpr std::string_view kMeddles = "meddles with the descriptors of the process it runs in";

constexpr harness::TestDescriptor TEST_REGISTRY[] = {
    harness::ignored(
        SERVICE_TEST_ENTRY(closes_every_descriptor_above_2_and_passes, harness::TestKind::unit),
        kMeddles),
    harness::ignored(
        SERVICE_TEST_ENTRY(closes_standard_output_and_error_then_fails, harness::TestKind::unit),
        kMeddles),
    harness::ignored(
        SERVICE_TEST_ENTRY(leaves_a_process_holding_its_output, harness::TestKind::unit),
        "its process outlives it; run only by a check that ends it"),
    harness::ignored(SERVICE_TEST_ENTRY(writes_a_passing_record_on_descriptor_3_then_fails,
                                        harness::TestKind::unit),
                     kMeddles),
    harness::ignored(
        SERVICE_TEST_ENTRY(writes_passing_records_on_every_descriptor_above_2_then_fails,
                           harness::TestKind::unit),
        kMeddles),
};
static_assert(harness::in_name_order<TEST_REGISTRY>);

int main(int argc, char** argv) { return harness::test_main(argc, argv, TEST_REGISTRY); }
