#include "in_process/capture.hpp"

#include <pthread.h>
#include <stdio.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <iostream>
#include <new>
#include <streambuf>
#include <string>

#include "in_process/captured_calls.hpp"
#include "in_process/wide_output.hpp"
#include "outcome/test_context.hpp"
#include "platform/signal_safe.hpp"

namespace harness::internal {
namespace {

// The write function of the harness's stdio streams, whose cookie points
// to the descriptor: the calling thread's captured output, else the whole of it to
// the descriptor. Fewer bytes than given (errno set) when the descriptor
// refused the rest, which sets the stream's error flag as the C library's
// own stream would have.
ssize_t write_from_stream(void* cookie, const char* data, size_t size) {
  if (capture_on_this_thread(data, size)) return static_cast<ssize_t>(size);
  const int fd = *static_cast<const int*>(cookie);
  const auto write_some = [fd](const char* rest, std::size_t left) {
    return write_uncaptured(fd, rest, left);
  };
  return static_cast<ssize_t>(write_whole(write_some, data, size));
}

// A stdio stream on `fd` (1 or 2) that writes through write_from_stream, with
// `buffering` (_IOFBF, _IOLBF, _IONBF); null when none could be made.
FILE* open_routed_stream(int fd, int buffering) {
  cookie_io_functions_t functions{};
  functions.write = &write_from_stream;
  static int descriptors[] = {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO};
  FILE* stream = ::fopencookie(&descriptors[fd], "w", functions);
  if (stream == nullptr) return nullptr;
  // What fileno() answers, so that code that asks for the stream's
  // descriptor (to test for a terminal, to write to it) finds it.
  stream->_fileno = fd;
  std::setvbuf(stream, nullptr, buffering, BUFSIZ);
  return stream;
}

// A stream buffer with no put area of its own, so that every write reaches
// xsputn/overflow: its only state is fixed before any thread can use it,
// which makes it safe to share between threads.
class RoutingBuffer final : public std::streambuf {
 public:
  explicit RoutingBuffer(FILE* stream) : stream_(stream) {}

 protected:
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    const auto size = static_cast<std::size_t>(count);
    if (capture_on_this_thread(text, size)) return count;
    return static_cast<std::streamsize>(std::fwrite(text, 1, size, stream_));
  }

  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char byte = traits_type::to_char_type(c);
    if (capture_on_this_thread(&byte, 1)) return c;
    return std::fputc(byte, stream_) == EOF ? traits_type::eof() : c;
  }

  // Captured output has nothing to flush; the stream may.
  int sync() override {
    if (this_threads_binding.captures) return 0;
    return std::fflush(stream_) == 0 ? 0 : -1;
  }

 private:
  FILE* stream_;
};

// Storage for an object that is made once and never destroyed: the routes
// stay while static objects are destroyed at exit, and after.
template <class T>
class Forever {
 public:
  template <class... Arguments>
  T& make(Arguments&&... arguments) {
    return *::new (static_cast<void*>(bytes_.data())) T(std::forward<Arguments>(arguments)...);
  }

 private:
  alignas(T) std::array<unsigned char, sizeof(T)> bytes_{};
};

Forever<RoutingBuffer> out_buffer;
Forever<RoutingBuffer> err_buffer;
Forever<RoutingBuffer> log_buffer;
// The harness's stdout, set before main; null when it could not be made.
FILE* routed_stdout = nullptr;
// How it is buffered outside a run with capture on.
int routed_stdout_buffering = _IOFBF;

// Before any constructor of the program's own static objects (priority 101
// is the first that is not the implementation's), so before any thread the
// program starts can write.
__attribute__((constructor(101))) void lay_routes() {
  // The standard streams exist from here on, whatever order the rest of
  // the static objects are made in.
  static const std::ios_base::Init standard_streams;
  ::pthread_atfork(nullptr, nullptr, &forget_this_threads_context);
  routed_stdout_buffering = ::isatty(STDOUT_FILENO) ? _IOLBF : _IOFBF;
  FILE* out = open_routed_stream(STDOUT_FILENO, routed_stdout_buffering);
  FILE* err = open_routed_stream(STDERR_FILENO, _IONBF);
  if (out == nullptr || err == nullptr) {
    if (out != nullptr) std::fclose(out);
    if (err != nullptr) std::fclose(err);
    return;
  }
  // Anything a shared library wrote while it was loaded comes out first.
  std::fflush(stdout);
  std::fflush(stderr);
  send_wide_output_to(out, stdout, err, stderr);
  capture_calls_on(out, err);
  stdout = out;
  stderr = err;
  routed_stdout = out;
  std::cout.rdbuf(&out_buffer.make(out));
  std::cerr.rdbuf(&err_buffer.make(err));
  std::clog.rdbuf(&log_buffer.make(err));
}

}  // namespace

namespace {
std::atomic<int> unbuffered_runs{0};
// The buffer stdout gets back after a run: once unbuffered, a stream keeps
// a buffer of one byte unless it is handed one.
std::array<char, BUFSIZ> restored_buffer{};
}  // namespace

UnbufferedStandardOutput::UnbufferedStandardOutput() noexcept {
  if (unbuffered_runs.fetch_add(1) != 0) return;
  if (routed_stdout == nullptr || stdout != routed_stdout) return;
  std::fflush(stdout);
  std::setvbuf(stdout, nullptr, _IONBF, 0);
}

UnbufferedStandardOutput::~UnbufferedStandardOutput() {
  if (unbuffered_runs.fetch_sub(1) != 1) return;
  if (routed_stdout == nullptr || stdout != routed_stdout) return;
  std::setvbuf(stdout, restored_buffer.data(), routed_stdout_buffering, restored_buffer.size());
}

struct StreamStateRestorer::Saved {
  std::ios out{nullptr};
  std::ios err{nullptr};
  std::ios log{nullptr};
};

StreamStateRestorer::StreamStateRestorer() : saved_(std::make_unique<Saved>()) {
  saved_->out.copyfmt(std::cout);
  saved_->err.copyfmt(std::cerr);
  saved_->log.copyfmt(std::clog);
}

StreamStateRestorer::~StreamStateRestorer() {
  const auto restore = [](std::ostream& stream, const std::ios& saved) {
    stream.clear();
    stream.copyfmt(saved);
  };
  restore(std::cout, saved_->out);
  restore(std::cerr, saved_->err);
  restore(std::clog, saved_->log);
}

}  // namespace harness::internal
