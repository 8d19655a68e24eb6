// Stands in for addr2line in a test: writes the descriptors it was started
// with, one "NUMBER TARGET" line each, to the file that SERVICE_FD_LIST
// names, and prints nothing, as addr2line does for no addresses at all.

#include <dirent.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>

int main() {
  const char* list = std::getenv("SERVICE_FD_LIST");
  DIR* folder = ::opendir("/proc/self/fd");
  if (list == nullptr || folder == nullptr) return 2;
  const std::string own = std::to_string(::dirfd(folder));
  std::string text;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string name = entry->d_name;
    if (name == "." || name == ".." || name == own) continue;
    char target[PATH_MAX];
    const ssize_t size = ::readlink(("/proc/self/fd/" + name).c_str(), target, sizeof target);
    text +=
        name + ' ' + (size >= 0 ? std::string(target, static_cast<std::size_t>(size)) : "?") + '\n';
  }
  ::closedir(folder);
  std::ofstream(list) << text;
  return 0;
}
