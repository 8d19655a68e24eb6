#include "platform/backtrace.hpp"

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/symbolizer.hpp"
#include "service/fatal/backtrace_recorder.hpp"

namespace harness::internal {
namespace {

constexpr int kMaxFrames = 128;

bool in_main_executable(const StackFrame& frame) { return frame.in_main_executable; }
bool elsewhere(const StackFrame& frame) { return !frame.in_main_executable; }

}  // namespace

std::string demangle(const char* name) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> readable(
      abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
  return status == 0 && readable ? std::string(readable.get()) : std::string(name);
}

BacktraceStyle backtrace_style_of(const char* value) {
  if (value == nullptr || value[0] == '\0' || std::strcmp(value, "0") == 0) {
    return BacktraceStyle::off;
  }
  return std::strcmp(value, "full") == 0 ? BacktraceStyle::full : BacktraceStyle::short_form;
}

BacktraceStyle backtrace_style() {
  static const BacktraceStyle style = backtrace_style_of(std::getenv(kBacktraceVariable));
  return style;
}

bool backtraces_enabled() { return backtrace_style() != BacktraceStyle::off; }

std::string capture_backtrace(BacktraceStyle style) {
  if (style == BacktraceStyle::off) return {};
  void* addresses[kMaxFrames];
  const int count = ::backtrace(addresses, kMaxFrames);
  // Above frame 0 each address is a return address, which for a call to a
  // function that never returns may already lie in the next function, and
  // whose line is the one after the call's.
  for (int i = 1; i < count; ++i) addresses[i] = static_cast<char*>(addresses[i]) - 1;
  std::vector<StackFrame> frames =
      locate_frames(std::span<void* const>(addresses, static_cast<std::size_t>(count)));
  // Which frames are shown depends on the executable's functions, whose
  // names only the debug information may know (static functions, the
  // runner's); the other objects' frames are read only when shown.
  std::string note = resolve_frames(frames, &in_main_executable);
  std::vector<StackFrame> shown = shown_frames(frames, style);
  if (note.empty()) note = resolve_frames(shown, &elsewhere);
  return backtrace_text(shown, style, note);
}

std::string capture_backtrace_of_raise() { return capture_backtrace(backtrace_style()); }

void record_backtraces_of_raises() noexcept {
  // A recorder the program installed before the harness started is its own
  // choice, and stays.
  (void)service::install_backtrace_recorder(&capture_backtrace_of_raise);
}

}  // namespace harness::internal
