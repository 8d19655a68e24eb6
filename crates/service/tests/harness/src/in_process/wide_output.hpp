// Wide-character output on standard output and standard error, in a
// process whose stdout and stderr are the harness's (capture.hpp).
//
// Those two are streams of bytes, which the C library cannot make wide: a
// wide call on one (wprintf, fputws, ...) would fail and write nothing. The
// wide calls are therefore defined here in front of the C library's, and
// those aimed at the harness's streams go to the C library's own stdout and
// stderr instead, the streams std::wcout and std::wcerr write through,
// buffered as the C library buffers them. Wide output is never captured:
// it reaches the console, in its order with the other wide output.
//
// Threading: any thread; the streams' own locks order the writes.
#pragma once

#include <cstdio>

namespace harness::internal {

// Where wide output goes instead of the harness's stdout and stderr:
// `wide_out` and `wide_err`, the C library's own. REQUIRES: called once,
// before main, before any thread writes.
void send_wide_output_to(std::FILE* routed_out, std::FILE* wide_out, std::FILE* routed_err,
                         std::FILE* wide_err) noexcept;

// Flushes the streams wide output goes to.
void flush_wide_output() noexcept;

}  // namespace harness::internal
