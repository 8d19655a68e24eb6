// The files a run writes besides its console report: the log file, the XML
// report, and the files through which a build system and the run tell each
// other what happened (environment.hpp).
//
// Every path is used as given: nothing expands or interprets it. Files are
// opened with O_CLOEXEC, so that no process a test starts inherits them.
// Each function returns the system's description of what went wrong, or
// nothing when all went well; the entry turns that into its message.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace harness::internal {

using FileStream = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// `path` created or truncated, opened for writing through stdio.
std::variant<FileStream, std::string> open_truncated(const std::string& path);

// Creates `path` when it is missing, else brings its times up to date;
// its content is left alone.
std::optional<std::string> touch_file(const std::string& path);

// Removes `path`; a file that is already gone is no error.
std::optional<std::string> remove_file(const std::string& path);

// Appends `text` to `path`, creating it when missing.
std::optional<std::string> append_to_file(const std::string& path, std::string_view text);

// Replaces `path` by a file that holds `text`, so that a reader finds the
// old file or the whole new one, never a part: `text` goes to a new file
// beside `path` (in the same directory, so on the same file system), which
// is then renamed over it. On failure the new file is removed and `path` is
// left as it was.
std::optional<std::string> replace_file(const std::string& path, std::string_view text);

}  // namespace harness::internal
