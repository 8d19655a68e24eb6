// Finding the definition that one of ours stands in front of.
//
// The harness defines a few functions of the C library in the executable
// (pthread_create, write, exit, ...), so that every call of the process
// reaches them first; each passes what it does not handle on to the next
// definition: a sanitizer's interceptor when the process has one (it must see
// the call to do its work), else the C library's. A sanitizer linked into the
// executable defines its interceptor under the name `__interceptor_NAME`,
// which the caller declares weak and hands in; one in a shared runtime is
// found as the next `NAME` after the executable's.
//
// Threading: any thread; the lookup itself may take the loader's lock, so
// callers look up once, before the function is needed in a signal handler.
#pragma once

#include <dlfcn.h>

#include <atomic>
#include <cstring>

namespace harness::internal {

// `interceptor` when the process has it (not null), else the next
// definition of `name`; null when there is none.
template <class Function>
Function next_definition(Function interceptor, const char* name) noexcept {
  if (interceptor != nullptr) return interceptor;
  void* symbol = ::dlsym(RTLD_NEXT, name);
  Function found = nullptr;
  static_assert(sizeof found == sizeof symbol);
  std::memcpy(&found, &symbol, sizeof found);
  return found;
}

// The next definition of one function, looked up on first use and kept.
// Constant-initialized, so that it can be used before any static object is
// made; look it up once early (get()) where a signal handler may need it.
template <class Function>
class NextDefinition {
 public:
  constexpr NextDefinition(const char* name, Function interceptor) noexcept
      : name_(name), interceptor_(interceptor) {}

  // Null only when the process has no such function.
  Function get() noexcept {
    Function found = found_.load(std::memory_order_relaxed);
    if (found == nullptr) {
      found = next_definition(interceptor_, name_);
      found_.store(found, std::memory_order_relaxed);
    }
    return found;
  }

 private:
  const char* name_;
  Function interceptor_;
  std::atomic<Function> found_{nullptr};
};

}  // namespace harness::internal
