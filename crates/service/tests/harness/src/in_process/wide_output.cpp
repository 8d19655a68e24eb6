/*
 * Replaces the C library's wide output functions with ones that swap the target stream and then
 * call the next definition of the same function. The formatted calls all funnel into vfwprintf,
 * and the character calls into fputwc or fputwc_unlocked, so the swap is made in those few
 * functions and in the two string calls. They share one table of routes, which send_wide_output_to
 * must fill before other threads read it, since nothing locks it. With the table still empty, each
 * stream passes through unchanged.
 */
#include "in_process/wide_output.hpp"

#include <cstdarg>
#include <cwchar>

#include "platform/next_symbol.hpp"

namespace harness::internal {
namespace {

struct WideRoutes {
  std::FILE* routed_out = nullptr;
  std::FILE* wide_out = nullptr;
  std::FILE* routed_err = nullptr;
  std::FILE* wide_err = nullptr;
};
// Set before main, read by any thread after.
WideRoutes routes;

// These are constinit, so they are ready before any dynamic initializer runs, and a wide call made
// that early finds them already constructed.
constinit NextDefinition<int (*)(std::FILE*, const wchar_t*, va_list)> next_vfwprintf{"vfwprintf",
                                                                                      nullptr};
constinit NextDefinition<wint_t (*)(wchar_t, std::FILE*)> next_fputwc{"fputwc", nullptr};
constinit NextDefinition<wint_t (*)(wchar_t, std::FILE*)> next_fputwc_unlocked{"fputwc_unlocked",
                                                                               nullptr};
constinit NextDefinition<int (*)(const wchar_t*, std::FILE*)> next_fputws{"fputws", nullptr};
constinit NextDefinition<int (*)(const wchar_t*, std::FILE*)> next_fputws_unlocked{
    "fputws_unlocked", nullptr};
constinit NextDefinition<int (*)(std::FILE*, int)> next_fwide{"fwide", nullptr};

// Where wide output to `stream` goes.
std::FILE* wide_stream_for(std::FILE* stream) noexcept {
  // A route that isn't set is null too, so without this test a null stream would match it and take
  // that route's target.
  if (stream == nullptr) return stream;
  if (stream == routes.routed_out) return routes.wide_out;
  if (stream == routes.routed_err) return routes.wide_err;
  return stream;
}

}  // namespace

void send_wide_output_to(std::FILE* routed_out, std::FILE* wide_out, std::FILE* routed_err,
                         std::FILE* wide_err) noexcept {
  routes = {routed_out, wide_out, routed_err, wide_err};
  // The results are dropped: the calls ask for each next definition here, before main, ahead of
  // the first wide write.
  next_vfwprintf.get();
  next_fputwc.get();
  next_fputwc_unlocked.get();
  next_fputws.get();
  next_fputws_unlocked.get();
  next_fwide.get();
}

void flush_wide_output() noexcept {
  // The null checks matter because fflush(nullptr) would flush every open output stream of the
  // process.
  if (routes.wide_out != nullptr) std::fflush(routes.wide_out);
  if (routes.wide_err != nullptr) std::fflush(routes.wide_err);
}

}  // namespace harness::internal

// The wide calls, each aimed at the stream wide_stream_for gives. Those
// without a stream write to stdout.
using harness::internal::wide_stream_for;

extern "C" int vfwprintf(std::FILE* stream, const wchar_t* format, va_list arguments) {
  return harness::internal::next_vfwprintf.get()(wide_stream_for(stream), format, arguments);
}

extern "C" int fwprintf(std::FILE* stream, const wchar_t* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int written = vfwprintf(stream, format, arguments);
  va_end(arguments);
  return written;
}

extern "C" int vwprintf(const wchar_t* format, va_list arguments) {
  return vfwprintf(stdout, format, arguments);
}

// For example, with stdout as routed_out, wprintf(L"%d", 42) hands stdout to vfwprintf, which
// swaps it for wide_out, and returns 2, the wide characters written.
extern "C" int wprintf(const wchar_t* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int written = vfwprintf(stdout, format, arguments);
  va_end(arguments);
  return written;
}

extern "C" wint_t fputwc(wchar_t c, std::FILE* stream) {
  return harness::internal::next_fputwc.get()(c, wide_stream_for(stream));
}

// Passes the stream on as given, because fputwc does the swap.
extern "C" wint_t putwc(wchar_t c, std::FILE* stream) { return fputwc(c, stream); }

extern "C" wint_t putwchar(wchar_t c) { return fputwc(c, stdout); }

extern "C" wint_t fputwc_unlocked(wchar_t c, std::FILE* stream) {
  return harness::internal::next_fputwc_unlocked.get()(c, wide_stream_for(stream));
}

extern "C" wint_t putwc_unlocked(wchar_t c, std::FILE* stream) {
  return fputwc_unlocked(c, stream);
}

extern "C" wint_t putwchar_unlocked(wchar_t c) { return fputwc_unlocked(c, stdout); }

extern "C" int fputws(const wchar_t* text, std::FILE* stream) {
  return harness::internal::next_fputws.get()(text, wide_stream_for(stream));
}

extern "C" int fputws_unlocked(const wchar_t* text, std::FILE* stream) {
  return harness::internal::next_fputws_unlocked.get()(text, wide_stream_for(stream));
}

// Asking for a wide stream gets the one wide output goes to; asking for a
// byte stream, or what a stream is, gets the stream itself.
extern "C" int fwide(std::FILE* stream, int mode) {
  std::FILE* asked = mode > 0 ? wide_stream_for(stream) : stream;
  return harness::internal::next_fwide.get()(asked, mode);
}
