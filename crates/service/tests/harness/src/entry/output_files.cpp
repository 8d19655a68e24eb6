#include "entry/output_files.hpp"

#include <fcntl.h>
#include <linux/capability.h>
#include <linux/magic.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "platform/system_error.hpp"
#include "process/file_descriptor.hpp"

namespace harness::internal {
namespace {

// As many links as the system follows in one path before it gives up.
constexpr int kMostLinks = 40;

// The directory that holds `path`. REQUIRES: `path` is absolute.
std::string directory_of(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Links in /proc (/proc/self/fd/1, which /dev/stdout names) stand for open
// descriptors: what they read as is no path to follow.
bool on_proc(const std::string& directory) {
  struct statfs system {};
  return ::statfs(directory.c_str(), &system) == 0 && system.f_type == PROC_SUPER_MAGIC;
}

// The descriptor of this process that the link `path` of /proc stands for
// (/proc/self/fd/1, /dev/fd/1), or -1: one whose number is the link's name
// and whose file is the link's.
int own_descriptor(const std::string& path) {
  const std::string name = path.substr(path.find_last_of('/') + 1);
  if (name.empty() || name.size() > 9 ||
      name.find_first_not_of("0123456789") != std::string::npos) {
    return -1;
  }
  const int fd = std::stoi(name);
  struct stat linked {};
  struct stat own {};
  if (::stat(path.c_str(), &linked) != 0 || ::fstat(fd, &own) != 0) return -1;
  return linked.st_dev == own.st_dev && linked.st_ino == own.st_ino ? fd : -1;
}

// Makes `path` absolute against the working directory; false, with errno
// set, when that directory cannot be named.
bool make_absolute(std::string& path) {
  if (!path.empty() && path.front() == '/') return true;
  const std::unique_ptr<char, decltype(&std::free)> here(::getcwd(nullptr, 0), &std::free);
  if (!here) return false;
  path = std::string(here.get()) + "/" + path;
  return true;
}

// What the link at `path` holds; empty, with errno set, when it cannot be read.
std::string link_target(const std::string& path) {
  std::string target(256, '\0');
  for (;;) {
    const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
    if (length < 0) return {};
    if (static_cast<std::size_t>(length) < target.size()) {
      target.resize(static_cast<std::size_t>(length));
      return target;
    }
    target.resize(target.size() * 2);
  }
}

// open(2) with O_CLOEXEC, its descriptor kept off standard input, output
// and error, which a process started with them closed would hand out
// first (file_descriptor.hpp): -1, with errno set, when it fails.
int open_file(const std::string& path, int flags, mode_t mode = 0) {
  return service::above_standard_streams(::open(path.c_str(), flags | O_CLOEXEC, mode));
}

// Writes the whole of `text`; false, with errno set, when a write fails.
bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// Closes `fd` once the work on it ended with the error number `code` (0 when
// it went well): the first of the two errors.
Result<void> close_after(int fd, int code) {
  if (::close(fd) != 0 && code == 0) code = errno;
  if (code != 0) return system_error(code);
  return {};
}

// Writes `text` to `fd` and closes it.
Result<void> write_and_close(int fd, std::string_view text) {
  return close_after(fd, write_all(fd, text) ? 0 : errno);
}

// A name for a new file beside the file `name`, short enough wherever
// `name` fits: at most its first 32 bytes (cut where a character starts),
// ".tmp." and 8 hex digits, random where the system gives randomness.
std::string replacement_name(std::string_view name) {
  std::size_t kept = std::min<std::size_t>(name.size(), 32);
  while (kept > 0 && kept < name.size() && (name[kept] & 0xC0) == 0x80) --kept;
  std::uint32_t bits = 0;
  if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
    bits = static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count() *
                                      2654435761U);
  }
  char digits[9];
  std::snprintf(digits, sizeof digits, "%08" PRIx32, bits);
  return std::string(name.substr(0, kept)) + ".tmp." + digits;
}

// What stands at `path` itself, a link not followed: absent when nothing
// does, the error when that cannot be told.
Result<std::optional<struct stat>> entry_at(const std::string& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) == 0) return std::optional(status);
  if (errno == ENOENT) return std::optional<struct stat>();
  return system_error(errno);
}

// Whether this process may act as the owner of any file (CAP_FOWNER).
bool acts_as_any_owner() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
  if (::syscall(SYS_capget, &header, data) != 0) return false;
  return (data[CAP_TO_INDEX(CAP_FOWNER)].effective & CAP_TO_MASK(CAP_FOWNER)) != 0;
}

}  // namespace

Result<FileStream> open_truncated(const std::string& path) {
  // A descriptor of this process is written through, not reopened: a file
  // of its own position would write over what goes through the descriptor.
  const auto place = place_of(path);
  const int fd = place && place->descriptor >= 0
                     ? ::fcntl(place->descriptor, F_DUPFD_CLOEXEC, STDERR_FILENO + 1)
                     : open_file(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) return system_error(errno);
  FileStream stream(::fdopen(fd, "w"), &std::fclose);
  if (!stream) {
    const int code = errno;
    ::close(fd);
    return system_error(code);
  }
  return stream;
}

Result<FilePlace> place_of(const std::string& path) {
  if (path.empty()) return system_error(ENOENT);
  std::string current = path;
  if (!make_absolute(current)) return system_error(errno);
  for (int links = 0; links <= kMostLinks; ++links) {
    struct stat status {};
    if (::lstat(current.c_str(), &status) != 0) {
      if (errno == ENOENT) return FilePlace{std::move(current), false};
      return system_error(errno);
    }
    if (!S_ISLNK(status.st_mode)) return FilePlace{std::move(current), !S_ISREG(status.st_mode)};
    std::string directory = directory_of(current);
    if (on_proc(directory)) {
      const int fd = own_descriptor(current);
      return FilePlace{std::move(current), true, fd};
    }
    std::string target = link_target(current);
    if (target.empty()) return system_error(errno != 0 ? errno : ENOENT);
    current =
        target.front() == '/' ? std::move(target) : std::move(directory.append("/").append(target));
  }
  return system_error(ELOOP);
}

Result<void> make_missing_directories(const std::string& path) {
  // Each directory from the outermost in: one that exists already answers
  // EEXIST, whatever it is, and a component that is not a directory then
  // fails the next one with ENOTDIR, or place_of if it is the last.
  for (auto slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    if (path[slash - 1] == '/') continue;
    if (::mkdir(path.substr(0, slash).c_str(), 0777) != 0 && errno != EEXIST) {
      return system_error(errno);
    }
  }
  return {};
}

Result<void> check_writable(const FilePlace& place) {
  if (place.descriptor >= 0) {
    const int flags = ::fcntl(place.descriptor, F_GETFL);
    if (flags < 0) return system_error(errno);
    const int access = flags & O_ACCMODE;
    if (access != O_WRONLY && access != O_RDWR) return system_error(EBADF);
    return {};
  }
  if (place.in_place) {
    struct stat status {};
    if (::stat(place.path.c_str(), &status) != 0) return system_error(errno);
    if (S_ISDIR(status.st_mode)) return system_error(EISDIR);
    if (::faccessat(AT_FDCWD, place.path.c_str(), W_OK, AT_EACCESS) != 0) {
      return system_error(errno);
    }
    return {};
  }
  // Made, replaced and removed by name: the directory is what must allow it.
  if (::faccessat(AT_FDCWD, directory_of(place.path).c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    return system_error(errno);
  }
  return {};
}

Result<void> touch_file(const FilePlace& place) {
  if (place.in_place) return {};
  // Should a FIFO have taken the name since, it refuses rather than waits.
  const int fd = open_file(place.path, O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY, 0666);
  if (fd < 0) return system_error(errno);
  return close_after(fd, ::futimens(fd, nullptr) == 0 ? 0 : errno);
}

Result<void> remove_file(const FilePlace& place) {
  if (place.in_place) return {};
  const auto entry = entry_at(place.path);
  if (!entry) return entry.error();
  if (!*entry) return {};
  // A directory cannot be removed as a file, and says so; whatever else
  // has taken the name is not the run's to remove.
  if (!S_ISREG((*entry)->st_mode) && !S_ISDIR((*entry)->st_mode)) return {};
  if (::unlink(place.path.c_str()) != 0 && errno != ENOENT) return system_error(errno);
  return {};
}

Result<void> append_to_file(const std::string& path, std::string_view text) {
  const int fd = open_file(path, O_WRONLY | O_CREAT | O_APPEND, 0666);
  if (fd < 0) return system_error(errno);
  return write_and_close(fd, text);
}

Result<void> check_removable(const FilePlace& place) {
  if (place.in_place) return {};
  const auto entry = entry_at(place.path);
  if (!entry) return entry.error();
  if (!*entry) return {};
  struct stat directory {};
  if (::stat(directory_of(place.path).c_str(), &directory) != 0) return system_error(errno);
  const uid_t self = ::geteuid();
  if ((directory.st_mode & S_ISVTX) == 0 || (*entry)->st_uid == self || directory.st_uid == self ||
      acts_as_any_owner()) {
    return {};
  }
  return system_error(EPERM);
}

Result<PreparedFile> prepare_whole_file(const FilePlace& place) {
  if (auto writable = check_writable(place); !writable) return std::move(writable).error();
  if (auto removable = check_removable(place); !removable) return std::move(removable).error();
  PreparedFile prepared(place);
  if (!place.in_place) {
    if (auto made = prepared.make_replacement(place.path); !made) return std::move(made).error();
  }
  return prepared;
}

PreparedFile::PreparedFile(PreparedFile&& other) noexcept
    : place_(std::move(other.place_)), replacement_(std::exchange(other.replacement_, {})),
      file_(std::move(other.file_)) {}

PreparedFile::~PreparedFile() {
  if (!replacement_.empty()) ::unlink(replacement_.c_str());
}

Result<void> PreparedFile::make_replacement(const std::string& path) {
  const std::string directory = directory_of(path);
  const std::string name = path.substr(path.find_last_of('/') + 1);
  // A name taken already, by a file another run left behind or is writing,
  // is passed over.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = (directory == "/" ? "" : directory) + "/" + replacement_name(name);
    const int fd = open_file(candidate, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd >= 0) {
      file_ = service::FileDescriptor(fd);
      replacement_ = std::move(candidate);
      return {};
    }
    if (errno != EEXIST) return system_error(errno);
  }
  return system_error(EEXIST);
}

Result<void> PreparedFile::write(std::string_view text) {
  const auto found = place_of(place_.path);
  if (!found) return found.error();
  const FilePlace& now = *found;
  if (now.descriptor >= 0) {
    if (!write_all(now.descriptor, text)) return system_error(errno);
    return {};
  }
  if (now.in_place) {
    const int fd = open_file(now.path, O_WRONLY | O_APPEND | O_NOCTTY);
    if (fd < 0) return system_error(errno);
    return write_and_close(fd, text);
  }
  if (replacement_.empty() || directory_of(replacement_) != directory_of(now.path)) {
    // The name leads elsewhere than it did before the tests.
    if (!replacement_.empty()) ::unlink(replacement_.c_str());
    replacement_.clear();
    if (auto made = make_replacement(now.path); !made) return made;
  }
  auto written = write_and_close(file_.release(), text);
  if (written && ::rename(replacement_.c_str(), now.path.c_str()) != 0) {
    written = system_error(errno);
  }
  if (!written) ::unlink(replacement_.c_str());
  replacement_.clear();
  return written;
}

}  // namespace harness::internal
