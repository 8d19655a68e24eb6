// The whole of a small file of the system's (one of /proc or /sys), read
// with plain system calls: the streams' first use in a process costs more
// than reading such a file does, and a stream that meets a failed read
// throws from places that are not meant to (an istreambuf_iterator's
// increment). A file of /proc whose process has gone fails its read with
// ESRCH: that reads as no file. Safe on any thread.
#pragma once

#include <optional>
#include <string>

namespace harness::internal {

// What `path` holds, or absent when it cannot be opened or a read fails.
// A read that fills less than the buffer is taken as the end, which these
// files reach in one read; not for files that grow while they are read.
std::optional<std::string> read_small_file(const std::string& path);

}  // namespace harness::internal
