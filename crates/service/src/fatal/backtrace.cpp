#include "fatal/backtrace.hpp"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace service {
namespace {

constexpr int kMaxFrames = 128;

// The demangled form of `symbol`, or `symbol` itself when it is not a mangled
// C++ name.
std::string demangle(const char* symbol) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> name(
      abi::__cxa_demangle(symbol, nullptr, nullptr, &status), &std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(symbol);
}

std::string describe_frame(void* address) {
  Dl_info info{};
  if (dladdr(address, &info) != 0 && info.dli_sname != nullptr) {
    return demangle(info.dli_sname);
  }
  if (info.dli_fname != nullptr) {
    return std::string("<unknown> in ") + info.dli_fname;
  }
  return "<unknown>";
}

}  // namespace

bool backtraces_enabled() {
  static const bool enabled = [] {
    const char* value = std::getenv(kBacktraceVariable);
    return value != nullptr && std::strcmp(value, "0") != 0;
  }();
  return enabled;
}

std::string capture_backtrace() {
  void* frames[kMaxFrames];
  const int count = ::backtrace(frames, kMaxFrames);
  std::string out = "stack backtrace:\n";
  bool in_raise_machinery = true;
  // Frame 0 is this function itself.
  for (int i = 1, shown = 0; i < count; ++i) {
    // Above frame 0 each address is a return address, which for a call to a
    // function that never returns may already lie in the next function.
    const std::string frame = describe_frame(static_cast<char*>(frames[i]) - 1);
    // The frames of raising the error say nothing about where it came from;
    // how many there are depends on inlining, so they are known by name.
    if (in_raise_machinery && frame.rfind("service::raise_", 0) == 0) continue;
    in_raise_machinery = false;
    out += "  " + std::to_string(shown++) + ": " + frame + "\n";
  }
  return out;
}

}  // namespace service
