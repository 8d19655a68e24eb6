/*
 * Puts the process's common output calls under the C library's own names, so that calls made by
 * name arrive here first. Each one checks that its target is descriptor 1 or 2, or one of the two
 * routed streams, and offers the bytes to the calling thread's capture; when the offer is refused,
 * the same arguments go to the next definition of that name. The variadic calls hand their lists
 * to vfprintf or vdprintf, which format the text before offering it. The stream pointers are plain
 * variables without synchronisation, which is why capture_calls_on has to set them before other
 * threads write.
 */
#include "in_process/captured_calls.hpp"

#include <limits.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <array>
#include <cstdarg>
#include <cstring>
#include <optional>
#include <string>

#include "outcome/test_context.hpp"
#include "platform/next_symbol.hpp"

// A sanitizer linked into the executable defines its interceptors under
// these names; the ones of a shared runtime are found after ours.
// NOLINTBEGIN(bugprone-reserved-identifier,readability-identifier-naming)
extern "C" ssize_t __interceptor_write(int fd, const void* data, size_t size) __attribute__((weak));
extern "C" ssize_t __interceptor_writev(int fd, const iovec* pieces, int count)
    __attribute__((weak));
extern "C" int __interceptor_vfprintf(FILE* stream, const char* format, va_list arguments)
    __attribute__((weak));
extern "C" int __interceptor_puts(const char* text) __attribute__((weak));
extern "C" int __interceptor_fputs(const char* text, FILE* stream) __attribute__((weak));
extern "C" size_t __interceptor_fwrite(const void* data, size_t size, size_t count, FILE* stream)
    __attribute__((weak));
// NOLINTEND(bugprone-reserved-identifier,readability-identifier-naming)

namespace harness::internal {
namespace {

// The address of a weak interceptor is null unless something in the process defines it. constinit
// rules out a dynamic initialiser, so a call made while static objects are still being built finds
// these objects ready.
constinit NextDefinition<ssize_t (*)(int, const void*, size_t)> next_write{"write",
                                                                           &__interceptor_write};
constinit NextDefinition<ssize_t (*)(int, const iovec*, int)> next_writev{"writev",
                                                                          &__interceptor_writev};
constinit NextDefinition<int (*)(int, const char*, va_list)> next_vdprintf{"vdprintf", nullptr};
constinit NextDefinition<int (*)(FILE*, const char*, va_list)> next_vfprintf{
    "vfprintf", &__interceptor_vfprintf};
constinit NextDefinition<int (*)(const char*)> next_puts{"puts", &__interceptor_puts};
constinit NextDefinition<int (*)(const char*, FILE*)> next_fputs{"fputs", &__interceptor_fputs};
constinit NextDefinition<size_t (*)(const void*, size_t, size_t, FILE*)> next_fwrite{
    "fwrite", &__interceptor_fwrite};
constinit NextDefinition<int (*)(int, FILE*)> next_fputc{"fputc", nullptr};

// Set before main, read by any thread after.
FILE* routed_out = nullptr;
FILE* routed_err = nullptr;

bool is_standard_descriptor(int fd) { return fd == STDOUT_FILENO || fd == STDERR_FILENO; }

// Whether a call on `stream` from this thread is one to capture.
bool captures(const FILE* stream) {
  // Until capture_calls_on has run, both routed pointers are null, and without the null check a
  // null stream would match them.
  return this_threads_binding.captures && stream != nullptr &&
         (stream == routed_out || stream == routed_err);
}

// The text of `format` with `arguments`, captured for the calling thread;
// its length, or nothing when it was not captured (`arguments` are left for
// the caller to use again).
std::optional<int> format_into_capture(const char* format, va_list arguments) noexcept {
  // vsnprintf returns the length without the terminator, so 511 characters still fit here, while
  // 512 need the heap string below.
  std::array<char, 512> small{};
  va_list copy;
  // vsnprintf uses up the list it is given. Working on a copy leaves `arguments` intact for the
  // second pass and for the caller's fallback.
  va_copy(copy, arguments);
  const int size = std::vsnprintf(small.data(), small.size(), format, copy);
  va_end(copy);
  // A formatting error is left to the next definition, which gets the same arguments and gives the
  // caller its own result.
  if (size < 0) return std::nullopt;
  const auto length = static_cast<std::size_t>(size);
  if (length < small.size()) {
    if (capture_on_this_thread(small.data(), length)) return size;
    return std::nullopt;
  }
  std::string text;
  // The function is noexcept and its callers have C linkage, so a failed allocation must not
  // escape; the text then goes out uncaptured.
  try {
    // The extra byte holds the terminator vsnprintf writes; only `length` bytes are captured.
    text.resize(length + 1);
  } catch (...) {
    return std::nullopt;
  }
  va_copy(copy, arguments);
  std::vsnprintf(text.data(), text.size(), format, copy);
  va_end(copy);
  if (capture_on_this_thread(text.data(), length)) return size;
  return std::nullopt;
}

}  // namespace

void capture_calls_on(FILE* out, FILE* err) noexcept {
  routed_out = out;
  routed_err = err;
  // Looked up now, so that a call from a signal handler or a forked child
  // never has to.
  next_write.get();
  next_writev.get();
  next_vdprintf.get();
  next_vfprintf.get();
  next_puts.get();
  next_fputs.get();
  next_fwrite.get();
  next_fputc.get();
}

ssize_t write_uncaptured(int fd, const void* data, std::size_t size) noexcept {
  if (const auto write = next_write.get()) return write(fd, data, size);
  return ::syscall(SYS_write, fd, data, size);
}

}  // namespace harness::internal

using harness::internal::capture_on_this_thread;

extern "C" ssize_t write(int fd, const void* data, size_t size) {
  using namespace harness::internal;
  if (is_standard_descriptor(fd) && capture_on_this_thread(static_cast<const char*>(data), size)) {
    return static_cast<ssize_t>(size);
  }
  return write_uncaptured(fd, data, size);
}

extern "C" ssize_t writev(int fd, const iovec* pieces, int count) {
  using namespace harness::internal;
  // A count outside this range is passed on, so that the error result and errno come from the real
  // call.
  if (is_standard_descriptor(fd) && count >= 0 && count <= IOV_MAX) {
    if (const auto captured = capture_pieces_on_this_thread(pieces, count)) return *captured;
  }
  if (const auto next = next_writev.get()) return next(fd, pieces, count);
  return ::syscall(SYS_writev, fd, pieces, count);
}

extern "C" int vdprintf(int fd, const char* format, va_list arguments) {
  using namespace harness::internal;
  // Testing the flag first spares an uncaptured call from being formatted here and then again by
  // the next definition.
  if (is_standard_descriptor(fd) && this_threads_binding.captures) {
    if (const auto captured = format_into_capture(format, arguments)) return *captured;
  }
  const auto next = next_vdprintf.get();
  return next != nullptr ? next(fd, format, arguments) : -1;
}

extern "C" int dprintf(int fd, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int written = vdprintf(fd, format, arguments);
  va_end(arguments);
  return written;
}

extern "C" int vfprintf(FILE* stream, const char* format, va_list arguments) {
  using namespace harness::internal;
  if (captures(stream)) {
    if (const auto captured = format_into_capture(format, arguments)) return *captured;
  }
  return next_vfprintf.get()(stream, format, arguments);
}

extern "C" int fprintf(FILE* stream, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int written = vfprintf(stream, format, arguments);
  va_end(arguments);
  return written;
}

extern "C" int printf(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  // `stdout` is read at each call. If the program has pointed it at another stream, captures() no
  // longer matches and the text goes to that stream.
  const int written = vfprintf(stdout, format, arguments);
  va_end(arguments);
  return written;
}

extern "C" int fputs(const char* text, FILE* stream) {
  using namespace harness::internal;
  // fputs promises only a non-negative value on success, so 1 will do whatever the length.
  if (captures(stream) && capture_on_this_thread(text, std::strlen(text))) return 1;
  return next_fputs.get()(text, stream);
}

extern "C" int puts(const char* text) {
  using namespace harness::internal;
  if (captures(stdout)) {
    const std::size_t length = std::strlen(text);
    char newline = '\n';
    // Text and newline are offered in one call. With two, the second could be refused after the
    // first was captured, and falling through would then write the text twice.
    const iovec pieces[] = {{const_cast<char*>(text), length}, {&newline, 1}};
    if (capture_pieces_on_this_thread(pieces, 2)) {
      // The result counts the newline, so "abc" gives 4. From a length of INT_MAX upwards the sum
      // would not fit an int, so it stays at INT_MAX.
      return length < INT_MAX ? static_cast<int>(length) + 1 : INT_MAX;
    }
  }
  return next_puts.get()(text);
}

extern "C" size_t fwrite(const void* data, size_t size, size_t count, FILE* stream) {
  using namespace harness::internal;
  // The zero test comes first because the next one divides by `size`, and that division keeps size
  // * count from wrapping. The result is in items, not bytes: size 4 and count 3 append 12 bytes
  // and return 3. With size 0 the next definition answers, since returning `count` would claim
  // items that were never written.
  if (captures(stream) && size != 0 && count <= SIZE_MAX / size &&
      capture_on_this_thread(static_cast<const char*>(data), size * count)) {
    return count;
  }
  return next_fwrite.get()(data, size, count, stream);
}

extern "C" int fputc(int c, FILE* stream) {
  using namespace harness::internal;
  const char byte = static_cast<char>(c);
  // Converting to unsigned char keeps a written byte distinct from EOF: for 0xFF the result is
  // 255, not -1.
  if (captures(stream) && capture_on_this_thread(&byte, 1)) return static_cast<unsigned char>(c);
  return next_fputc.get()(c, stream);
}

extern "C" int putc(int c, FILE* stream) { return fputc(c, stream); }
