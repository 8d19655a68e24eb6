// Tests that note themselves running as files of a folder that every
// process of the run sees (ALONE_FIXTURE_DIR), so that whether anything ran
// beside a test that runs alone can be told on threads and in child
// processes alike: the alone tests look for any other test's file while
// they run, the others for an alone test's. The run passes only when none
// was ever seen.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>

#include "service/harness/checks.hpp"
#include "service/harness/test_case.hpp"
#include "service/harness/test_main.hpp"

namespace {

std::filesystem::path folder() {
  const char* path = std::getenv("ALONE_FIXTURE_DIR");
  CHECK(path != nullptr) << "ALONE_FIXTURE_DIR names the folder the tests share";
  return path;
}

// Notes the test running for its scope as a file of the folder, named
// after the test and whether it runs alone.
class Running {
 public:
  Running(std::string_view role, std::string_view name)
      : file_(folder() / (std::string(role) += name)) {
    std::ofstream(file_).put('1');
  }
  ~Running() { std::filesystem::remove(file_); }
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;

 private:
  std::filesystem::path file_;
};

constexpr std::string_view kAlone = "alone-";
constexpr std::string_view kBeside = "beside-";

// The files of the others running now whose names start with `role`.
std::string others_running(std::string_view self, std::string_view role) {
  std::string names;
  for (const auto& entry : std::filesystem::directory_iterator(folder())) {
    const std::string name = entry.path().filename().string();
    if (!name.ends_with(self) && name.starts_with(role)) names += name + ' ';
  }
  return names;
}

void run_alone(std::string_view name) {
  const Running running(kAlone, name);
  for (int i = 0; i < 10; ++i) {
    EXPECT_TEXT_EQ(others_running(name, ""), "") << "running beside " << name;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void run_beside_others(std::string_view name) {
  const Running running(kBeside, name);
  std::this_thread::sleep_for(std::chrono::milliseconds(3));
  EXPECT_TEXT_EQ(others_running(name, kAlone), "") << "running beside " << name;
}

}  // namespace

SERVICE_TEST(t00_alone) { run_alone("t00_alone"); }

SERVICE_TEST(t01_beside) { run_beside_others("t01_beside"); }

SERVICE_TEST(t02_beside) { run_beside_others("t02_beside"); }

SERVICE_TEST(t03_beside) { run_beside_others("t03_beside"); }

SERVICE_TEST(t04_beside) { run_beside_others("t04_beside"); }

SERVICE_TEST(t05_beside) { run_beside_others("t05_beside"); }

SERVICE_TEST(t06_beside) { run_beside_others("t06_beside"); }

SERVICE_TEST(t07_beside) { run_beside_others("t07_beside"); }

SERVICE_TEST(t08_alone) { run_alone("t08_alone"); }

SERVICE_TEST(t09_beside) { run_beside_others("t09_beside"); }

SERVICE_TEST(t10_beside) { run_beside_others("t10_beside"); }

SERVICE_TEST(t11_beside) { run_beside_others("t11_beside"); }

SERVICE_TEST(t12_beside) { run_beside_others("t12_beside"); }

SERVICE_TEST(t13_beside) { run_beside_others("t13_beside"); }

SERVICE_TEST(t14_beside) { run_beside_others("t14_beside"); }

SERVICE_TEST(t15_beside) { run_beside_others("t15_beside"); }

SERVICE_TEST(t16_alone) { run_alone("t16_alone"); }

constexpr harness::TestDescriptor TEST_REGISTRY[] = {
    harness::alone(SERVICE_TEST_ENTRY(t00_alone, harness::TestKind::unit)),
    SERVICE_TEST_ENTRY(t01_beside, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(t02_beside, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(t03_beside, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(t04_beside, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(t05_beside, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(t06_beside, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(t07_beside, harness::TestKind::unit),
    harness::alone(SERVICE_TEST_ENTRY(t08_alone, harness::TestKind::unit)),
    SERVICE_TEST_ENTRY(t09_beside, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(t10_beside, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(t11_beside, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(t12_beside, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(t13_beside, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(t14_beside, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(t15_beside, harness::TestKind::unit),
    harness::alone(SERVICE_TEST_ENTRY(t16_alone, harness::TestKind::unit)),
};
static_assert(harness::in_name_order<TEST_REGISTRY>);

int main(int argc, char** argv) { return harness::test_main(argc, argv, TEST_REGISTRY); }
