#include "fatal/backtrace.hpp"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace service {
namespace {

constexpr int kMaxFrames = 128;
// Frames at the top of the stack that may belong to taking the backtrace.
constexpr std::size_t kMaxMachineryFrames = 8;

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

std::string demangle(const char* name) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> readable(
      abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
  return status == 0 && readable ? std::string(readable.get()) : std::string(name);
}

bool backtraces_enabled() {
  static const bool enabled = [] {
    const char* value = std::getenv(kBacktraceVariable);
    return value != nullptr && std::strcmp(value, "0") != 0;
  }();
  return enabled;
}

std::string capture_backtrace() {
  void* addresses[kMaxFrames];
  const int count = ::backtrace(addresses, kMaxFrames);
  std::vector<std::string> frames;
  frames.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    // Above frame 0 each address is a return address, which for a call to a
    // function that never returns may already lie in the next function.
    frames.push_back(describe_frame(static_cast<char*>(addresses[i]) - (i > 0 ? 1 : 0)));
  }
  // The frames of taking the backtrace and raising the error say nothing
  // about where it came from. How many there are depends on inlining and on
  // sanitizer interceptors, so they are known by name.
  std::size_t first = 0;
  for (std::size_t i = 0; i < frames.size() && i < kMaxMachineryFrames; ++i) {
    if (frames[i].rfind("service::raise_", 0) == 0 ||
        frames[i].rfind("service::capture_backtrace", 0) == 0) {
      first = i + 1;
    }
  }
  std::string out = "stack backtrace:\n";
  for (std::size_t i = first; i < frames.size(); ++i) {
    out += "  " + std::to_string(i - first) + ": " + frames[i] + "\n";
  }
  return out;
}

}  // namespace service
