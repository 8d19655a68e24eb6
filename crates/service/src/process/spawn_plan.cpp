/*
 * Turns a recorded plan into a single posix_spawn or posix_spawnp call. The builder methods only
 * append to the plan or set a field, then return it for chaining; nothing is opened or checked
 * before spawn(). spawn() makes the pipes, translates the wiring into an ordered list of file
 * actions for the child, prepares attributes, argv and environment, and starts the program. On
 * success the reading ends move into the Process; on failure the error number comes back instead.
 * spawn() is const and works on locals, so one plan can start several children.
 */
#include "process/spawn_plan.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <utility>

#include "process/output_pipes.hpp"

extern char** environ;

namespace service {
namespace {

// Owns the action list of one spawn. Copying is forbidden because two copies would destroy the
// same list.
class FileActions {
 public:
  FileActions() { posix_spawn_file_actions_init(&actions_); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;

  // Each records the first failure (ENOMEM, EBADF), which spawn() reports.
  void open_null(int fd) {
    note(posix_spawn_file_actions_addopen(&actions_, fd, "/dev/null", O_RDWR, 0));
  }
  void open_for_writing(int fd, const std::string& path) {
    note(posix_spawn_file_actions_addopen(&actions_, fd, path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                          0644));
  }
  void dup2(int from, int to) { note(posix_spawn_file_actions_adddup2(&actions_, from, to)); }
  void close(int fd) { note(posix_spawn_file_actions_addclose(&actions_, fd)); }
  void close_from(int fd) { note(posix_spawn_file_actions_addclosefrom_np(&actions_, fd)); }

  [[nodiscard]] int error() const { return error_; }
  [[nodiscard]] const posix_spawn_file_actions_t* get() const { return &actions_; }

 private:
  void note(int result) {
    // Keeps the first failure: once error_ is set, neither a later success (0) nor a later error
    // replaces it.
    if (error_ == 0) error_ = result;
  }

  posix_spawn_file_actions_t actions_{};
  int error_ = 0;
};

class Attributes {
 public:
  Attributes(const std::optional<sigset_t>& mask, const std::vector<int>& defaults)
      : used_(mask || !defaults.empty()) {
    // With neither a mask nor default signals the attributes are never initialized; used_ also
    // keeps the destructor from destroying them then, and get() returns null, which posix_spawn
    // takes as default attributes.
    if (!used_) return;
    posix_spawnattr_init(&attributes_);
    short flags = 0;
    if (mask) {
      posix_spawnattr_setsigmask(&attributes_, &*mask);
      flags |= POSIX_SPAWN_SETSIGMASK;
    }
    if (!defaults.empty()) {
      sigset_t set;
      sigemptyset(&set);
      for (const int signal : defaults) sigaddset(&set, signal);
      posix_spawnattr_setsigdefault(&attributes_, &set);
      flags |= POSIX_SPAWN_SETSIGDEF;
    }
    // posix_spawn honours a set only when its flag is given, so the flags gather just what was
    // filled in above.
    posix_spawnattr_setflags(&attributes_, flags);
  }
  ~Attributes() {
    if (used_) posix_spawnattr_destroy(&attributes_);
  }
  Attributes(const Attributes&) = delete;
  Attributes& operator=(const Attributes&) = delete;

  // Null when there is nothing to set.
  [[nodiscard]] const posix_spawnattr_t* get() const { return used_ ? &attributes_ : nullptr; }

 private:
  bool used_;
  posix_spawnattr_t attributes_{};
};

// This process's environment with `variables` set ("NAME=VALUE") or left
// out ("NAME"): the pointers stay valid while `variables` and the
// environment do not change.
std::vector<char*> environment_with(const std::vector<std::string>& variables) {
  std::vector<char*> environment;
  const auto name_of = [](std::string_view assignment) {
    return assignment.substr(0, assignment.find('='));
  };
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view name = name_of(*entry);
    // Whole names are compared: "LANG=C" and "LANG" both drop an inherited "LANG=en", while
    // "LANGUAGE=en" stays.
    const bool replaced = std::any_of(variables.begin(), variables.end(),
                                      [&](const std::string& v) { return name_of(v) == name; });
    if (!replaced) environment.push_back(*entry);
  }
  for (const std::string& variable : variables) {
    if (variable.find('=') != std::string::npos)
      environment.push_back(const_cast<char*>(variable.c_str()));
  }
  environment.push_back(nullptr);
  return environment;
}

}  // namespace

SpawnPlan::SpawnPlan(std::string program, std::vector<std::string> arguments)
    : program_(std::move(program)), arguments_(std::move(arguments)) {}

SpawnPlan& SpawnPlan::null_device(std::initializer_list<int> fds) {
  for (const int fd : fds) wiring_.push_back({fd, kNullDevice, {}});
  return *this;
}

SpawnPlan& SpawnPlan::output_pipe(std::initializer_list<int> fds) {
  // Every descriptor of one call shares one pipe index. output_pipe({1, 2}) and then
  // output_pipe({3}) record the sources 0, 0 and 1 and leave pipes_ at 2.
  for (const int fd : fds) wiring_.push_back({fd, pipes_, {}});
  ++pipes_;
  return *this;
}

SpawnPlan& SpawnPlan::output_file(int fd, std::string path) {
  wiring_.push_back({fd, kFile, std::move(path)});
  return *this;
}

SpawnPlan& SpawnPlan::search_path() {
  search_path_ = true;
  return *this;
}

SpawnPlan& SpawnPlan::signal_mask(const sigset_t& blocked) {
  signal_mask_ = blocked;
  return *this;
}

SpawnPlan& SpawnPlan::default_signals(std::initializer_list<int> signals) {
  default_signals_.insert(default_signals_.end(), signals);
  return *this;
}

SpawnPlan& SpawnPlan::environment_variable(std::string name, std::string value) {
  variables_.push_back(std::move(name) + '=' + std::move(value));
  return *this;
}

SpawnPlan& SpawnPlan::without_environment_variable(std::string name) {
  variables_.push_back(std::move(name));
  return *this;
}

std::variant<Process, SpawnFailure> SpawnPlan::spawn() const {
  int highest = STDERR_FILENO;
  // The highest descriptor the plan names, at least 2. Pipe making is told of it because a writing
  // end sitting on a named number could be overwritten by an earlier action before its own dup2
  // runs.
  for (const Wiring& wiring : wiring_) highest = std::max(highest, wiring.child_fd);
  auto made = make_output_pipes(pipes_, highest);
  if (const int* error = std::get_if<int>(&made)) return SpawnFailure{*error};
  OutputPipes& pipes = std::get<OutputPipes>(made);

  FileActions actions;
  int null_fd = -1;  // the child's first descriptor on the null device
  for (const Wiring& wiring : wiring_) {
    if (wiring.source == kFile) {
      actions.open_for_writing(wiring.child_fd, wiring.path);
    } else if (wiring.source != kNullDevice) {
      // dup2 leaves close-on-exec off on the new descriptor, so the duplicate survives the start
      // of the program while the original end does not.
      actions.dup2(pipes.writing[static_cast<std::size_t>(wiring.source)].get(), wiring.child_fd);
    } else if (null_fd < 0) {
      actions.open_null(wiring.child_fd);
      null_fd = wiring.child_fd;
    } else {
      actions.dup2(null_fd, wiring.child_fd);
    }
  }
  // Closes the gaps below the highest named descriptor. With 0, 1 and 5 named, 3 and 4 are closed
  // here and close_from(6) takes the rest; with nothing above 2 named, the loop does nothing.
  for (int fd = STDERR_FILENO + 1; fd < highest; ++fd) {
    const bool named = std::any_of(wiring_.begin(), wiring_.end(),
                                   [fd](const Wiring& wiring) { return wiring.child_fd == fd; });
    if (!named) actions.close(fd);
  }
  // Stays behind the dup2 actions: actions run in the order they were added, and a writing end
  // above `highest` must still be open when it is duplicated.
  actions.close_from(highest + 1);
  if (actions.error() != 0) return SpawnFailure{actions.error()};

  const Attributes attributes(signal_mask_, default_signals_);
  std::vector<char*> argv;
  argv.reserve(arguments_.size() + 1);
  for (const std::string& argument : arguments_)
    argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  std::vector<char*> environment;
  if (!variables_.empty()) environment = environment_with(variables_);

  pid_t pid = 0;
  const auto start = search_path_ ? &posix_spawnp : &posix_spawn;
  // Both functions return the error number itself rather than setting errno, so `failed` goes into
  // SpawnFailure as it is.
  const int failed = start(&pid, program_.c_str(), actions.get(), attributes.get(), argv.data(),
                           variables_.empty() ? environ : environment.data());
  // The child has its own copies now, or none at all.
  pipes.writing.clear();
  if (failed != 0) return SpawnFailure{failed};
  return Process(pid, std::move(pipes.reading));
}

}  // namespace service
