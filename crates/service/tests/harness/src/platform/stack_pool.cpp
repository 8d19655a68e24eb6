#include "platform/stack_pool.hpp"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/system_error.hpp"

namespace harness::internal {
namespace {

// The stack size and guard of a thread made with default attributes.
void default_stack(std::size_t& size, std::size_t& guard) {
  pthread_attr_t defaults;
  size = std::size_t{8} << 20;
  guard = 0;
  if (pthread_getattr_default_np(&defaults) == 0) {
    pthread_attr_getstacksize(&defaults, &size);
    pthread_attr_getguardsize(&defaults, &guard);
    pthread_attr_destroy(&defaults);
  }
}

}  // namespace

StackPool::StackPool(std::size_t size, std::size_t prepared, std::size_t alternate_size) {
  std::size_t default_size = 0;
  default_stack(default_size, guard_);
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const auto whole_pages = [page](std::size_t bytes) { return (bytes + page - 1) / page * page; };
  guard_ = std::max(guard_, page);
  size_ = size == 0 ? default_size : whole_pages(size);
  alternate_size_ = whole_pages(alternate_size);
  const std::lock_guard lock(mutex_);
  // When the prepared stacks do not fit, they are mapped one by one later,
  // as many as do.
  if (prepared > 0) (void)map(prepared);
}

StackPool::~StackPool() {
  for (const Region& region : regions_) ::munmap(region.base, region.bytes);
}

Result<StackPool::Stack> StackPool::take() {
  const std::lock_guard lock(mutex_);
  if (free_.empty()) {
    if (auto mapped = map(1); !mapped) return std::move(mapped).error();
  }
  const Stack stack = free_.back();
  free_.pop_back();
  return stack;
}

void StackPool::give_back(Stack stack) {
  const std::lock_guard lock(mutex_);
  free_.push_back(stack);
}

Result<void> StackPool::start_thread(pthread_t& thread, void* (*body)(void*), void* argument,
                                     Stack& stack, const sigset_t* mask) {
  auto taken = take();
  if (!taken) return std::move(taken).error();
  stack = *taken;
  pthread_attr_t attributes;
  int error = pthread_attr_init(&attributes);
  if (error == 0) {
    error = pthread_attr_setstack(&attributes, stack.base, stack.size);
    // The C library sets a new thread's mask as it begins in any case: given
    // here, the mask costs the thread no call of its own.
    if (error == 0 && mask != nullptr) error = pthread_attr_setsigmask_np(&attributes, mask);
    if (error == 0) error = pthread_create(&thread, &attributes, body, argument);
    pthread_attr_destroy(&attributes);
  }
  if (error == 0) return {};
  give_back(stack);
  return system_error(error);
}

Result<void> StackPool::map(std::size_t count) {
  const std::size_t slot = guard_ + size_ + alternate_size_;
  void* base = ::mmap(nullptr, count * slot, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the system's macro
  if (base == MAP_FAILED) return system_error(errno);
  try {
    regions_.push_back({base, count * slot});
    free_.reserve(free_.size() + count);
  } catch (...) {
    ::munmap(base, count * slot);
    return system_error(ENOMEM);
  }
  for (std::size_t i = 0; i < count; ++i) {
    char* guard = static_cast<char*>(base) + i * slot;
    if (::mprotect(guard, guard_, PROT_NONE) != 0) return system_error(errno);
    char* stack = guard + guard_;
    free_.push_back({stack, size_, alternate_size_ > 0 ? stack + size_ : nullptr, alternate_size_});
  }
  return {};
}

}  // namespace harness::internal
