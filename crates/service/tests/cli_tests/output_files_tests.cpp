// The files a run writes besides its console report, tested in process in
// a temporary directory: where a path leads (links, FIFOs, descriptors), what
// is replaced and what is written in place, and what each call refuses. What
// a whole run does with them is checked by the CTest scripts beside this file.

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <variant>

#include "entry/output_files.hpp"
#include "in_a_child.hpp"
#include "service/harness/checks.hpp"
#include "service/harness/test_case.hpp"
#include "service/harness/test_main.hpp"

namespace {

using harness::internal::FilePlace;
using test_support::in_a_child;

// A fresh directory, removed with what it holds when the test ends.
struct TemporaryDirectory {
  TemporaryDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "output_files.XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::cout << "mkdtemp failed\n";
    path = pattern;
  }
  ~TemporaryDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

  [[nodiscard]] std::set<std::string> entries() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  [[nodiscard]] std::string operator/(const std::string& name) const { return path + "/" + name; }

  std::string path;
};

std::string content_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "(missing)";
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The error a call returned, or "ok".
std::string outcome(const harness::internal::Result<void>& done) {
  return done ? "ok" : done.error().message;
}

// Where `path` leads, as "in place PATH", "PATH" or "descriptor N", or the
// error.
std::string place_text(const std::string& path) {
  const auto place = harness::internal::place_of(path);
  if (!place) return "error: " + place.error().message;
  const FilePlace& found = *place;
  if (found.descriptor >= 0) {
    return (found.in_place ? "in place descriptor " : "descriptor ") +
           std::to_string(found.descriptor);
  }
  return (found.in_place ? "in place " : "") + found.path;
}

// Makes the file at `placed` ready as a run does before its tests, then
// writes `text` to it as the run does after them: the first error, or "ok".
std::string write_whole(const FilePlace& placed, std::string_view text) {
  auto prepared = harness::internal::prepare_whole_file(placed);
  if (!prepared) return prepared.error().message;
  return outcome(prepared->write(text));
}

FilePlace place(const std::string& path) {
  auto found = harness::internal::place_of(path);
  if (!found) {
    std::cout << "no place for '" << path << "': " << found.error().message << '\n';
    return FilePlace{path, false};
  }
  return std::move(found).value();
}

// The kind of what is at `path` itself, not following a link.
std::string kind_at(const std::string& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return "missing";
  if (S_ISLNK(status.st_mode)) return "link";
  if (S_ISFIFO(status.st_mode)) return "fifo";
  if (S_ISREG(status.st_mode)) return "file";
  return "other";
}

// What can be read from `fd` now, without waiting.
std::string available(int fd) {
  std::array<char, 4096> buffer{};
  const ssize_t length = ::read(fd, buffer.data(), buffer.size());
  return length <= 0 ? std::string() : std::string(buffer.data(), static_cast<std::size_t>(length));
}

}  // namespace

SERVICE_TEST(a_whole_file_replaces_a_regular_one_and_leaves_the_old_one_or_the_new_one) {
  using harness::internal::check_writable;
  const TemporaryDirectory dir;
  // The path is used as given: a shell would expand it.
  const std::string report = dir / "report $HOME *.xml";
  std::ofstream(report) << "an earlier, longer report\n";
  CHECK_EQ(place_text(report), report);
  CHECK_EQ(outcome(check_writable(place(report))), "ok");
  CHECK_EQ(write_whole(place(report), "<testsuites/>\n"), "ok");
  CHECK_EQ(content_of(report), "<testsuites/>\n");
  // A new name is made; what cannot be written is refused before a write
  // is tried, and nothing is left beside it either way.
  CHECK_EQ(write_whole(place(dir / "new.xml"), "new\n"), "ok");
  CHECK_EQ(content_of(dir / "new.xml"), "new\n");
  std::filesystem::create_directory(dir / "a directory");
  CHECK_EQ(outcome(check_writable(place(dir / "a directory"))), "Is a directory");
  CHECK_EQ(write_whole(place(dir / "a directory"), "text"), "Is a directory");
  const std::string nowhere = dir / "missing/report.xml";
  CHECK_EQ(outcome(check_writable(place(nowhere))), "No such file or directory");
  CHECK_EQ(write_whole(place(nowhere), "text"), "No such file or directory");
  CHECK_EQ(place_text(dir / "new.xml/report.xml"), "error: Not a directory");
  CHECK_EQ(dir.entries(), (std::set<std::string>{"a directory", "new.xml", "report $HOME *.xml"}));
}

// What leads to a report that a build system names in a directory it has
// not made: each missing directory is made, with the mode a new directory
// usually gets; one that exists, a link to one included, is left as it is;
// a component that is no directory still refuses, as place_of does when it
// is the last one. The final name is never made.
SERVICE_TEST(missing_directories_before_a_file_are_made_and_what_is_no_directory_refuses) {
  using harness::internal::make_missing_directories;
  const TemporaryDirectory dir;
  std::ofstream(dir / "a file") << "kept\n";
  std::filesystem::create_directory(dir / "there");
  std::filesystem::create_symlink("there", dir / "link");
  std::filesystem::create_symlink("nowhere", dir / "dangling");
  struct Case {
    std::string path;
    std::string made;   // what make_missing_directories gives
    std::string place;  // then what place_text gives
  };
  const Case cases[] = {
      {"one/report.xml", "ok", dir / "one/report.xml"},
      {"two/levels/report.xml", "ok", dir / "two/levels/report.xml"},
      {"there/report.xml", "ok", dir / "there/report.xml"},
      {"link/report.xml", "ok", dir / "link/report.xml"},
      {"report.xml", "ok", dir / "report.xml"},
      {"a file/report.xml", "ok", "error: Not a directory"},
      {"a file/below/report.xml", "Not a directory", "error: Not a directory"},
      {"dangling/below/report.xml", "No such file or directory", dir / "dangling/below/report.xml"},
  };
  for (const Case& c : cases) {
    std::cout << "case: " << c.path << '\n';
    CHECK_EQ(outcome(make_missing_directories(dir / c.path)), c.made);
    CHECK_EQ(place_text(dir / c.path), c.place);
  }
  CHECK_EQ(kind_at(dir / "one"), "other");
  CHECK_EQ(kind_at(dir / "two/levels"), "other");
  CHECK_EQ(kind_at(dir / "one/report.xml"), "missing");
  CHECK_EQ(kind_at(dir / "link"), "link");
  CHECK_EQ(content_of(dir / "a file"), "kept\n");
  CHECK_EQ(dir.entries(),
           (std::set<std::string>{"a file", "dangling", "link", "one", "there", "two"}));
  // The umask is the process's, so it is changed in a child of the test's.
  const std::string modes = in_a_child([&] {
    ::umask(027);
    std::string text = outcome(make_missing_directories(dir / "masked/inner/report.xml"));
    for (const char* name : {"masked", "masked/inner"}) {
      struct stat status {};
      ::stat((dir / name).c_str(), &status);
      char mode[8];
      std::snprintf(mode, sizeof mode, " %04o", static_cast<unsigned>(status.st_mode & 07777));
      text += mode;
    }
    return text;
  });
  CHECK_EQ(modes, "ok 0750 0750");
}

SERVICE_TEST(a_path_is_placed_where_it_pointed_when_placed) {
  const TemporaryDirectory dir;
  // Relative paths are made absolute against the directory of the moment,
  // so moving later moves nothing.
  const std::filesystem::path here = std::filesystem::current_path();
  CHECK_EQ(place_text("report.xml"), (here / "report.xml").string());
  CHECK_EQ(place_text("/"), "in place /");
  // Links lead to their targets, relative ones from the link's directory;
  // a loop leads nowhere.
  std::filesystem::create_directory(dir / "sub");
  std::filesystem::create_symlink("sub/target.xml", dir / "link.xml");
  std::filesystem::create_symlink(dir / "link.xml", dir / "sub/second link");
  std::filesystem::create_symlink("a", dir / "b");
  std::filesystem::create_symlink("b", dir / "a");
  CHECK_EQ(place_text(dir / "link.xml"), dir / "sub/target.xml");
  CHECK_EQ(place_text(dir / "sub/second link"), dir / "sub/target.xml");
  CHECK_EQ(place_text(dir / "a"), "error: Too many levels of symbolic links");
  // What is not a regular file is written where it is; so is what a link
  // of /proc names, which stands for an open file: one of this process's
  // descriptors, however it is named, is written through that descriptor.
  CHECK_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  std::filesystem::create_symlink("/proc/self/fd/1", dir / "standard output");
  CHECK_EQ(place_text(dir / "fifo"), "in place " + dir / "fifo");
  CHECK_EQ(place_text(dir / "standard output"), "in place descriptor 1");
  CHECK_EQ(place_text("/dev/fd/2"), "in place descriptor 2");
  CHECK_EQ(place_text("/proc/" + std::to_string(::getpid()) + "/fd/1"), "in place descriptor 1");
}

SERVICE_TEST(links_fifos_and_descriptors_are_written_where_they_lead_and_stay) {
  const TemporaryDirectory dir;
  std::filesystem::create_symlink("target.xml", dir / "link.xml");
  std::ofstream(dir / "target.xml") << "old\n";
  std::filesystem::create_symlink("made.xml", dir / "dangling.xml");
  CHECK_EQ(write_whole(place(dir / "link.xml"), "through the link\n"), "ok");
  CHECK_EQ(write_whole(place(dir / "dangling.xml"), "made\n"), "ok");
  CHECK_EQ(content_of(dir / "target.xml"), "through the link\n");
  CHECK_EQ(content_of(dir / "made.xml"), "made\n");

  // A FIFO, with its reader open first so that the write need not wait.
  CHECK_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  const int fifo = ::open((dir / "fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  CHECK(fifo >= 0);
  CHECK_EQ(write_whole(place(dir / "fifo"), "to the reader\n"), "ok");
  CHECK_EQ(available(fifo), "to the reader\n");
  ::close(fifo);

  // A descriptor named through /proc, as /dev/stdout names standard output.
  int pipe_ends[2] = {-1, -1};
  CHECK_EQ(::pipe2(pipe_ends, O_CLOEXEC | O_NONBLOCK), 0);
  std::filesystem::create_symlink("/proc/self/fd/" + std::to_string(pipe_ends[1]),
                                  dir / "descriptor");
  CHECK_EQ(write_whole(place(dir / "descriptor"), "down the pipe\n"), "ok");
  CHECK_EQ(available(pipe_ends[0]), "down the pipe\n");
  ::close(pipe_ends[0]);
  ::close(pipe_ends[1]);

  // A regular file behind a descriptor, as standard output redirected to a
  // file is: the report goes after what was written through the descriptor,
  // and what is written through it next goes after the report.
  const int file = ::open((dir / "console.txt").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  CHECK(file >= 0);
  CHECK_EQ(::write(file, "console\n", 8), 8);
  const std::string own = "/proc/self/fd/" + std::to_string(file);
  CHECK_EQ(write_whole(place(own), "<report/>\n"), "ok");
  CHECK_EQ(::write(file, "more\n", 5), 5);
  // So is a log file, which is not emptied first, and whose closing leaves
  // the descriptor open.
  {
    auto log = harness::internal::open_truncated(own);
    CHECK(log.ok());
    std::fputs("log\n", log->get());
  }
  CHECK_EQ(::write(file, "last\n", 5), 5);
  ::close(file);
  CHECK_EQ(content_of(dir / "console.txt"), "console\n<report/>\nmore\nlog\nlast\n");

  // A link whose target has become a FIFO since it was placed still
  // leads there, and is written in place.
  {
    auto prepared = harness::internal::prepare_whole_file(place(dir / "later.xml"));
    CHECK(prepared.ok());
    std::filesystem::create_symlink("fifo", dir / "later.xml");
    const int reader = ::open((dir / "fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    CHECK_EQ(outcome(prepared->write("late\n")), "ok");
    CHECK_EQ(available(reader), "late\n");
    ::close(reader);
  }

  for (const std::string name : {"link.xml", "dangling.xml", "descriptor", "later.xml"}) {
    std::cout << "what stands at " << name << '\n';
    CHECK_EQ(kind_at(dir / name), "link");
  }
  CHECK_EQ(kind_at(dir / "fifo"), "fifo");
  CHECK_EQ(dir.entries(),
           (std::set<std::string>{"console.txt", "dangling.xml", "descriptor", "fifo", "later.xml",
                                  "link.xml", "made.xml", "target.xml"}));
}

SERVICE_TEST(protocol_files_are_touched_appended_and_removed_at_their_places) {
  using harness::internal::append_to_file;
  using harness::internal::remove_file;
  using harness::internal::touch_file;
  const TemporaryDirectory dir;
  const std::string status = dir / "status";
  CHECK_EQ(outcome(touch_file(place(status))), "ok");
  CHECK_EQ(content_of(status), "");
  // Touching acknowledges; it does not empty what is there.
  std::ofstream(status) << "kept";
  CHECK_EQ(outcome(touch_file(place(status))), "ok");
  CHECK_EQ(content_of(status), "kept");
  CHECK_EQ(outcome(remove_file(place(status))), "ok");
  CHECK_EQ(content_of(status), "(missing)");
  CHECK_EQ(outcome(remove_file(place(status))), "ok");

  // Through a link, the target is made and removed; the link stays.
  std::filesystem::create_symlink("running", dir / "link");
  const FilePlace through_link = place(dir / "link");
  CHECK_EQ(outcome(touch_file(through_link)), "ok");
  CHECK_EQ(kind_at(dir / "running"), "file");
  CHECK_EQ(outcome(remove_file(through_link)), "ok");
  CHECK_EQ(kind_at(dir / "running"), "missing");
  CHECK_EQ(kind_at(dir / "link"), "link");

  // What is not a regular file is neither touched nor removed (a FIFO
  // would not even be opened), nor is what has taken a regular file's name.
  CHECK_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  CHECK_EQ(outcome(touch_file(place(dir / "fifo"))), "ok");
  CHECK_EQ(outcome(remove_file(place(dir / "fifo"))), "ok");
  const FilePlace was_missing = place(dir / "taken");
  CHECK_EQ(::mkfifo((dir / "taken").c_str(), 0600), 0);
  CHECK_EQ(outcome(remove_file(was_missing)), "ok");
  CHECK_EQ(kind_at(dir / "fifo"), "fifo");
  CHECK_EQ(kind_at(dir / "taken"), "fifo");

  const std::string warnings = dir / "warnings";
  CHECK_EQ(outcome(append_to_file(warnings, "first\n")), "ok");
  CHECK_EQ(outcome(append_to_file(warnings, "second\n")), "ok");
  CHECK_EQ(content_of(warnings), "first\nsecond\n");

  const std::string nowhere = dir / "missing/file";
  CHECK_EQ(outcome(touch_file(place(nowhere))), "No such file or directory");
  CHECK_EQ(outcome(append_to_file(nowhere, "text")), "No such file or directory");
  CHECK_EQ(outcome(remove_file(FilePlace{dir.path, false})), "Is a directory");
}

SERVICE_TEST(a_whole_file_is_made_ready_under_a_short_name_before_it_is_written) {
  using harness::internal::prepare_whole_file;
  const TemporaryDirectory dir;
  const auto name_of = [&](const std::string& path) { return path.substr(dir.path.size() + 1); };
  // The longest name a directory holds: its new file's must fit too.
  const std::string longest(255, 'r');
  {
    auto prepared = prepare_whole_file(place(dir / longest));
    CHECK(prepared.ok());
    const std::string made = name_of(prepared->replacement());
    CHECK_EQ(kind_at(dir / made), "file");
    CHECK_EQ(made.substr(0, 37), std::string(32, 'r') + ".tmp.");
    CHECK_EQ(made.size(), 45u);
    CHECK_EQ(made.find_first_not_of("0123456789abcdef", 37), std::string::npos);
    CHECK_EQ(outcome(prepared->write("whole\n")), "ok");
    CHECK_EQ(prepared->replacement(), "");
  }
  CHECK_EQ(content_of(dir / longest), "whole\n");
  CHECK_EQ(dir.entries(), std::set<std::string>{longest});
  // Two made at once get names of their own; unwritten, they leave nothing.
  // A name is cut before a character that would not fit whole (U+00E9, two
  // bytes, from byte 31 on).
  {
    auto first = prepare_whole_file(place(dir / (std::string(31, 'x') + "\xc3\xa9.xml")));
    auto second = prepare_whole_file(place(dir / (std::string(31, 'x') + "\xc3\xa9.xml")));
    CHECK(first.ok() && second.ok());
    CHECK(first->replacement() != second->replacement());
    CHECK_EQ(name_of(first->replacement()).substr(0, 36), std::string(31, 'x') + ".tmp.");
    CHECK_EQ(dir.entries().size(), 3u);
  }
  CHECK_EQ(dir.entries(), std::set<std::string>{longest});
  // By the time of the write, the name has become a link to a folder that
  // is not there: refused, with what was made removed.
  {
    auto prepared = prepare_whole_file(place(dir / "moved.xml"));
    CHECK(prepared.ok());
    std::filesystem::create_symlink("missing/moved.xml", dir / "moved.xml");
    CHECK_EQ(outcome(prepared->write("text")), "No such file or directory");
    CHECK_EQ(prepared->replacement(), "");
  }
  CHECK_EQ(dir.entries(), (std::set<std::string>{longest, "moved.xml"}));
}

SERVICE_TEST(a_write_that_fails_says_why_and_an_interrupted_one_goes_on) {
  using harness::internal::prepare_whole_file;
  CHECK_EQ(write_whole(place("/dev/full"), "text"), "No space left on device");

  // A FIFO whose pipe is full: the report's write waits for the reader,
  // and signals with a handler that does not restart calls interrupt it.
  const TemporaryDirectory dir;
  CHECK_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  const int reader = ::open((dir / "fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  const int filler = ::open((dir / "fifo").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  CHECK(reader >= 0 && filler >= 0);
  std::size_t filled = 0;
  for (const std::string block(4096, 'f'); ::write(filler, block.data(), block.size()) > 0;) {
    filled += block.size();
  }
  struct sigaction interrupt {};
  interrupt.sa_handler = [](int) {};
  struct sigaction before {};
  CHECK_EQ(::sigaction(SIGUSR1, &interrupt, &before), 0);
  auto prepared = prepare_whole_file(place(dir / "fifo"));
  CHECK(prepared.ok());
  const std::string report(10000, 'r');
  std::atomic<bool> done{false};
  std::string written;
  std::thread writer([&] {
    written = outcome(prepared->write(report));
    done.store(true);
  });
  for (int signal = 0; signal < 40; ++signal) {
    ::pthread_kill(writer.native_handle(), SIGUSR1);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::string read;
  for (bool drained = false; !drained;) {
    const bool finished = done.load();
    const std::string got = available(reader);
    read += got;
    drained = finished && got.empty();
  }
  writer.join();
  ::sigaction(SIGUSR1, &before, nullptr);
  ::close(filler);
  ::close(reader);
  CHECK_EQ(written, "ok");
  CHECK_EQ(read.size(), filled + report.size());
  CHECK(read.ends_with(report));
}

// A run started with standard input closed gets descriptor 0 back from its
// first open(): none of the files it keeps open may take it (nor any it
// opens for a moment: the CTest scripts' runs with closed streams show
// those). And a descriptor 0 open for writing is one of the places a report
// can be written through.
SERVICE_TEST(standard_input_is_never_taken_and_is_written_through_when_named) {
  using harness::internal::open_truncated;
  using harness::internal::prepare_whole_file;
  const TemporaryDirectory dir;
  const std::string kept = in_a_child([&] {
    ::close(STDIN_FILENO);
    auto log = open_truncated(dir / "log");
    auto prepared = prepare_whole_file(place(dir / "report.xml"));
    std::string text = ::fcntl(STDIN_FILENO, F_GETFD) == -1 ? "0 free" : "0 taken";
    text += log.ok() && ::fileno(log->get()) > STDERR_FILENO ? ", log above 2" : ", log not";
    return text + (prepared.ok() ? ", prepared" : ", not prepared");
  });
  CHECK_EQ(kept, "0 free, log above 2, prepared");
  const std::string through = in_a_child([] {
    int pipe_ends[2] = {-1, -1};
    if (::pipe2(pipe_ends, O_CLOEXEC | O_NONBLOCK) != 0) return std::string("no pipe");
    ::dup2(pipe_ends[1], STDIN_FILENO);
    std::string text = place_text("/dev/stdin");
    text += ", " + write_whole(place("/proc/self/fd/0"), "text");
    return text + ", " + available(pipe_ends[0]);
  });
  CHECK_EQ(through, "in place descriptor 0, ok, text");
}

SERVICE_TEST(a_file_directly_under_the_root_is_made_in_the_root) {
  using harness::internal::check_writable;
  const bool root_writable = ::faccessat(AT_FDCWD, "/", W_OK | X_OK, AT_EACCESS) == 0;
  const std::string expected = root_writable ? "ok" : std::strerror(errno);
  CHECK_EQ(outcome(check_writable(place("/output-files-test-report.xml"))), expected);
}

constexpr harness::TestDescriptor TEST_REGISTRY[] = {
    SERVICE_TEST_ENTRY(a_file_directly_under_the_root_is_made_in_the_root, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(a_path_is_placed_where_it_pointed_when_placed, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(a_whole_file_is_made_ready_under_a_short_name_before_it_is_written,
                       harness::TestKind::unit),
    SERVICE_TEST_ENTRY(a_whole_file_replaces_a_regular_one_and_leaves_the_old_one_or_the_new_one,
                       harness::TestKind::unit),
    SERVICE_TEST_ENTRY(a_write_that_fails_says_why_and_an_interrupted_one_goes_on,
                       harness::TestKind::unit),
    SERVICE_TEST_ENTRY(links_fifos_and_descriptors_are_written_where_they_lead_and_stay,
                       harness::TestKind::unit),
    SERVICE_TEST_ENTRY(missing_directories_before_a_file_are_made_and_what_is_no_directory_refuses,
                       harness::TestKind::unit),
    SERVICE_TEST_ENTRY(protocol_files_are_touched_appended_and_removed_at_their_places,
                       harness::TestKind::unit),
    SERVICE_TEST_ENTRY(standard_input_is_never_taken_and_is_written_through_when_named,
                       harness::TestKind::unit),
};
static_assert(harness::in_name_order<TEST_REGISTRY>);

int main(int argc, char** argv) { return harness::test_main(argc, argv, TEST_REGISTRY); }
