// A fixture for the files a build system names to a test process: its tests
// check, while they run, that the files the harness creates before any test
// starts are there; of the ignored ones, run on purpose, one ends the process
// half-way, as a crash or a stray exit() would, and one moves the process to
// the directory that FIXTURE_MOVE_TO names, as code under test may.

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>

#include "service/harness/checks.hpp"
#include "service/harness/test_case.hpp"
#include "service/harness/test_main.hpp"

namespace {

bool names_a_file(const char* variable) {
  const char* path = std::getenv(variable);
  return path != nullptr && ::access(path, F_OK) == 0;
}

}  // namespace

SERVICE_TEST(premature_exit_file_exists_while_tests_run) {
  CHECK(names_a_file("TEST_PREMATURE_EXIT_FILE"));
}

SERVICE_TEST(shard_status_file_exists_before_tests_run) {
  CHECK(names_a_file("TEST_SHARD_STATUS_FILE"));
}

SERVICE_TEST(changes_the_working_directory) {
  const char* elsewhere = std::getenv("FIXTURE_MOVE_TO");
  CHECK(elsewhere != nullptr && ::chdir(elsewhere) == 0);
}

// With status 0, through the system call itself, which no watch of the
// harness sees: only the file left behind tells that the run was cut short.
SERVICE_TEST(ends_the_process_half_way) { ::syscall(SYS_exit_group, 0); }

constexpr harness::TestDescriptor TEST_REGISTRY[] = {
    harness::ignored(SERVICE_TEST_ENTRY(changes_the_working_directory, harness::TestKind::unit),
                     "moves the whole process; run with --ignored"),
    harness::ignored(SERVICE_TEST_ENTRY(ends_the_process_half_way, harness::TestKind::unit),
                     "ends the process; run with --ignored"),
    SERVICE_TEST_ENTRY(premature_exit_file_exists_while_tests_run, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(shard_status_file_exists_before_tests_run, harness::TestKind::unit),
};
static_assert(harness::in_name_order<TEST_REGISTRY>);

int main(int argc, char** argv) { return harness::test_main(argc, argv, TEST_REGISTRY); }
