/*
 * Starter threads share one counter over the suite and hand each claimed test to a fresh thread,
 * waiting for it to end before claiming another. Each starter uses the stack at its own index, so
 * no two live tests share one.
 */
#include "side_by_side.hpp"

#include <pthread.h>
#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <string_view>
#include <thread>

#include "running/start_up/launcher_processors.hpp"

namespace bench {
namespace {

using harness::internal::LauncherProcessors;

constexpr std::size_t kStackBytes = std::size_t{256} * 1024;

struct NamedBody {
  std::array<char, 16> name{};  // as much of the test's name as a thread's takes
  void (*body)();
  const LauncherProcessors* release;  // null: started unpinned
};

// A new thread inherits its starter's processor mask, so the release comes before the body, which
// would otherwise stay where the starter is pinned.
void* run_named(void* raw) {
  const auto& named = *static_cast<const NamedBody*>(raw);
  if (named.release != nullptr) named.release->release();
  pthread_setname_np(pthread_self(), named.name.data());
  named.body();
  return nullptr;
}

bool start_and_join(void* stack, std::string_view name, void (*body)(),
                    const LauncherProcessors* release) {
  NamedBody named{{}, body, release};
  // At most 15 characters go into the zeroed array, so a 20-character name is cut and still ends
  // in a null.
  name.copy(named.name.data(), std::min(name.size(), named.name.size() - 1));
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  pthread_t thread{};
  const bool started = pthread_attr_setstack(&attributes, stack, kStackBytes) == 0 &&
                       pthread_create(&thread, &attributes, &run_named, &named) == 0;
  pthread_attr_destroy(&attributes);
  // Until the thread ends it reads `named`, a local here, and occupies the stack that the next
  // test reuses.
  if (started) pthread_join(thread, nullptr);
  return started;
}

}  // namespace

SideBySideFloor::SideBySideFloor(std::size_t workers) : stacks_(workers, nullptr) {
  // A failed mapping leaves its slot null, which the destructor skips.
  for (void*& stack : stacks_) {
    void* mapped = ::mmap(nullptr, kStackBytes, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the system's macro
    if (mapped == MAP_FAILED) {
      ok_ = false;
      continue;
    }
    stack = mapped;
  }
}

SideBySideFloor::~SideBySideFloor() {
  for (void* stack : stacks_) {
    if (stack != nullptr) ::munmap(stack, kStackBytes);
  }
}

bool SideBySideFloor::run(harness::Registry suite, void (*body)()) const {
  std::atomic<std::size_t> next{0};
  std::atomic<bool> refused{false};
  const LauncherProcessors processors;
  {
    // Leaving this block joins the starters, so `refused` is final when read and the captured
    // locals outlive their users.
    std::vector<std::jthread> starters;
    for (std::size_t k = 0; k < stacks_.size(); ++k) {
      starters.emplace_back([&, k] {
        const LauncherProcessors* release = processors.pin(k) ? &processors : nullptr;
        // With two starters and three tests, indexes 0 to 2 are claimed once each; 3 and 4 end the
        // loops.
        for (std::size_t i = next.fetch_add(1); i < suite.size(); i = next.fetch_add(1)) {
          if (!start_and_join(stacks_[k], suite[i].name, body, release)) refused = true;
        }
      });
    }
  }
  return !refused;
}

}  // namespace bench
