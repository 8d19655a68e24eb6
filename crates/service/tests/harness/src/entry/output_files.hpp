// The files a run writes besides its console report: the log file, the XML
// report, and the files through which a build system and the run tell each
// other what happened (environment.hpp).
//
// A path is used as given: nothing expands or interprets it. A file the run
// writes once tests have started has its place fixed before any test runs
// (place_of), so that a test that changes the working directory moves
// nothing. At its place:
//   - a file that exists and is not a regular one (a FIFO, a terminal, a
//     device) is written where it is, and never created, replaced or
//     removed; so is anything named through a link of /proc, which stands
//     for an open file rather than a name: one of this process's own
//     descriptors (/dev/stdout, /dev/fd/3) is written through that very
//     descriptor, after what was written through it before;
//   - a symbolic link stands for its target, which is what is written, made
//     or removed; the link stays;
//   - a regular file, or a name where nothing is yet, is created, replaced
//     whole or removed.
// Files are opened with O_CLOEXEC, so that no process a test starts inherits
// them, and above standard error, so that a run started with standard
// output closed never writes its console report into one of them. Each
// function returns, when something went wrong, the error with the system's
// description of it; the entry puts that into its message.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "process/file_descriptor.hpp"
#include "text/result.hpp"

namespace harness::internal {

using FileStream = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// Where a file named by a path lies, as place_of found it.
struct FilePlace {
  std::string path;       // absolute, with the final name's symbolic links followed
  bool in_place = false;  // written where it is: not a regular file, or a descriptor's
  int descriptor = -1;    // the process's own descriptor that `path` names, if any
};

// The place `path` names now, relative to the working directory for a
// relative path. Fails when the working directory cannot be named, or the
// links lead nowhere a file can be (a loop, a component that is no
// directory).
Result<FilePlace> place_of(const std::string& path);

// Makes the directories that lead to the file `path` where they are
// missing, from the outermost in, each with the mode a new directory usually
// gets (0777 less the umask), as `mkdir -p` does; what exists already is
// left as it is, and the final name is not touched. Fails with the system's
// reason when a directory cannot be made: a component that is not a
// directory, a directory that refuses a new entry. Call it before place_of.
Result<void> make_missing_directories(const std::string& path);

// Whether the file at `place` can be written as PreparedFile::write will,
// told before anything is written: in place, the file itself must be
// writable; else its directory must let a file be made there. A directory
// is no file.
Result<void> check_writable(const FilePlace& place);

// `path` created or truncated, opened for writing through stdio; a
// descriptor of this process's that it names is written through as it is.
Result<FileStream> open_truncated(const std::string& path);

// Makes the file at `place` when it is missing, else brings its times up to
// date; its content is left alone, and a file written in place is left as it
// is.
Result<void> touch_file(const FilePlace& place);

// Removes the regular file at `place`; one that is already gone is no
// error, and anything else there is left.
Result<void> remove_file(const FilePlace& place);

// Appends `text` to `path`, creating it when missing.
Result<void> append_to_file(const std::string& path, std::string_view text);

// Whether this process may remove or replace, by name, the file at
// `place` (one that is missing may always be made): in a directory with the
// sticky bit set, as /tmp has it, only the owner of the file or of the
// directory may, or a process allowed to act as any owner (CAP_FOWNER).
// Nothing to check in place.
Result<void> check_removable(const FilePlace& place);

// A file to be written whole once the tests are over, made ready before they
// start, so that what could keep it from being written is found then. A
// place replaced by name gets its replacement at once: a new file in the
// same directory (so on the same file system), under a short name (at most
// 32 bytes of the place's own, ".tmp." and 8 random hex digits), held open
// until write(); it is removed should the PreparedFile go unwritten. A
// place written in place holds nothing until then. Should the process end
// half-way (a crash, a signal), the new file is left behind; the random
// part keeps its name from meeting another run's, and a name taken already
// is passed over for another.
//
// Move-only; used by one thread at a time.
class PreparedFile {
 public:
  PreparedFile(PreparedFile&& other) noexcept;
  PreparedFile& operator=(PreparedFile&&) = delete;
  PreparedFile(const PreparedFile&) = delete;
  PreparedFile& operator=(const PreparedFile&) = delete;
  ~PreparedFile();

  // The new file's path; empty when the place is written in place, or once
  // written.
  [[nodiscard]] const std::string& replacement() const { return replacement_; }

  // Writes `text` as the whole content of the file at the place. In place,
  // it is written after whatever the file holds. Otherwise the file is
  // replaced, so that a reader finds the old file or the whole new one,
  // never a part: `text` goes to the new file, which is then renamed over
  // it; on failure the new file is removed and the old one left as it was.
  // Where the place's final name has become a link since it was found, its
  // target is written, through a new file beside it when it lies elsewhere.
  // Only the system can still refuse it here: a full disk, a failing device,
  // or a place changed since by someone else. Called once.
  Result<void> write(std::string_view text);

 private:
  friend Result<PreparedFile> prepare_whole_file(const FilePlace& place);
  explicit PreparedFile(FilePlace place) : place_(std::move(place)) {}

  // Makes the new file beside `path`.
  Result<void> make_replacement(const std::string& path);

  FilePlace place_;
  std::string replacement_;
  service::FileDescriptor file_;
};

// The file at `place` made ready to be written whole: the error when it
// cannot be written (check_writable), replaced (check_removable) or its new
// file made.
Result<PreparedFile> prepare_whole_file(const FilePlace& place);

}  // namespace harness::internal
