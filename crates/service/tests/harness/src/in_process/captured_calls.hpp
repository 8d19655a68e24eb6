// The calls of the C library that capture stands in front of (capture.hpp):
// write(), writev(), dprintf() and vdprintf() on descriptors 1 and 2, and
// the stdio calls a test most often makes on stdout and stderr (printf,
// fprintf, vfprintf, puts, fputs, fwrite, putc, fputc). vprintf() and
// putchar() reach them too where the C library's headers define them inline
// (optimised builds); elsewhere the C library's own take the stream's path,
// which captures as well, only under its lock.
//
// Made on a thread whose output is captured, each appends what it would
// have written to that output at once, without the stream's lock, which
// every test writing at once would otherwise contend for; its result is
// what the C library's call would have returned. Made anywhere else, or when
// the test has ended, each passes the call on unchanged: to a sanitizer's
// interceptor when the process has one, else to the C library.
//
// Threading: any thread; what they read is fixed before main.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdio>

namespace harness::internal {

// The harness's stdout and stderr, whose stdio calls are captured.
// REQUIRES: called once, before main, before any thread writes.
void capture_calls_on(std::FILE* routed_out, std::FILE* routed_err) noexcept;

// write() as if nothing captured it: the next definition's, else the
// system call.
ssize_t write_uncaptured(int fd, const void* data, std::size_t size) noexcept;

}  // namespace harness::internal
