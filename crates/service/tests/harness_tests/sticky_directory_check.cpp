// sticky_directory_check FIXTURE [ARGS...]
//
// In a directory with the sticky bit set, as /tmp has it, a file that
// another user owns can be neither replaced nor removed by name, though its
// mode lets anyone write it. Runs a passing test of the harness fixture
// (with ARGS) as a user of its own, with files of root's in such a
// directory as the files a run replaces or removes once its tests are over,
// and checks what became of each:
//
//   root's XML report: refused before any test runs, naming why, with exit
//     status 101 and nothing else written;
//   root's premature-exit file: the same;
//   the user's own XML report, and one not there yet: written, status 0;
//   the user's XML report, written by root, who may act as any owner: the
//     same.
//
// Switching to the user needs root: without it the check is skipped, and
// says so. Exit status 0 when every case held.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "user_of_its_own.hpp"

namespace {

using user_of_its_own::User;

// Who owns the file that is there before the run.
enum class Owner { root, user, none_there };

struct Case {
  const char* name;
  const char* variable;  // the file's variable
  const char* file;      // in the directory
  Owner owner;
  int expected_status;
  std::string expected;  // the whole output, or for status 0 what it holds
  // Else as root, who may act as any owner, in a sticky directory of the
  // user's (in root's own, root may anyway).
  bool as_user = true;
};

// Makes an empty file at `path`, writable by anyone, of `owner`'s.
bool make_file(const std::string& path, Owner owner, const User& user) {
  if (owner == Owner::none_there) return true;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  const bool made = fd >= 0 && ::fchmod(fd, 0666) == 0 && ::close(fd) == 0;
  return made && (owner == Owner::root || ::chown(path.c_str(), user.uid, user.gid) == 0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: sticky_directory_check FIXTURE [ARGS...]\n";
    return 2;
  }
  const std::optional<User> user = user_of_its_own::unused_user();
  if (!user) {
    std::cout << "SKIPPED: needs root, to run the fixture as a user of its own\n";
    return 0;
  }
  const user_of_its_own::ReachableCopy copy(argv[1]);
  std::string directory = (std::filesystem::temp_directory_path() / "sticky-XXXXXX").string();
  const bool made_directory = ::mkdtemp(directory.data()) != nullptr;
  const std::string users_directory = directory + "/users";
  if (copy.path().empty() || !made_directory || ::chmod(directory.c_str(), 01777) != 0 ||
      ::mkdir(users_directory.c_str(), 01777) != 0 ||
      ::chmod(users_directory.c_str(), 01777) != 0 ||
      ::chown(users_directory.c_str(), user->uid, user->gid) != 0) {
    std::cerr << "could not make a copy of " << argv[1] << " and sticky directories\n";
    return 1;
  }
  std::vector<std::string> command = {copy.path(), "--test-threads", "1", "passes_and_prints"};
  command.insert(command.end(), argv + 2, argv + argc);
  const std::string refused = "': Operation not permitted\n";
  const Case cases[] = {
      {"root's XML report", "XML_OUTPUT_FILE", "roots.xml", Owner::root, 101,
       "error: cannot write the XML report '" + directory + "/roots.xml" + refused},
      {"root's premature-exit file", "TEST_PREMATURE_EXIT_FILE", "premature", Owner::root, 101,
       "error: cannot create the premature-exit file '" + directory + "/premature" + refused},
      {"the user's own XML report", "XML_OUTPUT_FILE", "users.xml", Owner::user, 0,
       "test result: ok. 1 passed;"},
      {"an XML report not there yet", "XML_OUTPUT_FILE", "new.xml", Owner::none_there, 0,
       "test result: ok. 1 passed;"},
      {"the user's XML report, written by root", "XML_OUTPUT_FILE", "by_root.xml", Owner::user, 0,
       "test result: ok. 1 passed;", false},
  };
  bool all_held = true;
  for (const Case& c : cases) {
    const std::string path = (c.as_user ? directory : users_directory) + "/" + c.file;
    const bool made = make_file(path, c.owner, *user);
    const auto outcome = user_of_its_own::run_prepared(command, [&] {
      return ::setenv(c.variable, path.c_str(), 1) == 0 &&
             (!c.as_user || user_of_its_own::become(*user));
    });
    const bool whole = c.expected_status != 0;
    bool held = made && outcome && outcome->status == c.expected_status &&
                (whole ? outcome->output == c.expected
                       : outcome->output.find(c.expected) != std::string::npos);
    // A report the user could write is there, whole.
    if (held && !whole && std::string(c.variable) == "XML_OUTPUT_FILE") {
      std::error_code error;
      held = std::filesystem::file_size(path, error) > 0 && !error;
    }
    std::cout << (held ? "held: " : "FAILED: ") << c.name << '\n';
    if (!held) {
      all_held = false;
      std::cout << "exit status " << (outcome ? outcome->status : -1) << ", expected "
                << c.expected_status << " and " << c.expected << "; output:\n"
                << (outcome ? outcome->output : "(could not run)\n");
    }
  }
  std::error_code ignored;
  std::filesystem::remove_all(directory, ignored);
  return all_held ? 0 : 1;
}
