#include "in_process/test_threads.hpp"

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstdlib>
#include <new>

#include "outcome/test_context.hpp"
#include "outcome/test_failures.hpp"
#include "platform/next_symbol.hpp"
#include "service/fatal/fatal_error.hpp"

// A sanitizer in the process stands in front of the C library's
// pthread_create with this one, and must see every thread start to know it.
// NOLINTNEXTLINE(bugprone-reserved-identifier,readability-identifier-naming)
extern "C" int __interceptor_pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                                            void* (*start)(void*), void* argument)
    __attribute__((weak));

namespace harness::internal {
namespace {

using CreateThread = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

thread_local const TestDescriptor* own_test = nullptr;
thread_local const TestDescriptor* starting_test = nullptr;

// Room for the crash line's handler, its frame and its line, far above
// MINSIGSTKSZ, as on the tests' own threads.
constexpr std::size_t kAlternateStackBytes = std::size_t{64} * 1024;

constinit NextDefinition<CreateThread> next_create_thread{"pthread_create",
                                                          &__interceptor_pthread_create};

// An alternate signal stack of the calling thread's own while it lives. Its
// start function's return, pthread_exit and cancellation all unwind through
// it, and it is put out of use before it is unmapped.
class OwnAlternateStack {
 public:
  OwnAlternateStack() {
    void* memory = ::mmap(nullptr, kAlternateStackBytes, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (memory == MAP_FAILED) return;
    if (install_alternate_signal_stack(memory, kAlternateStackBytes)) {
      memory_ = memory;
    } else {
      ::munmap(memory, kAlternateStackBytes);
    }
  }
  ~OwnAlternateStack() {
    if (memory_ == nullptr) return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    ::sigaltstack(&off, nullptr);
    ::munmap(memory_, kAlternateStackBytes);
  }
  OwnAlternateStack(const OwnAlternateStack&) = delete;
  OwnAlternateStack& operator=(const OwnAlternateStack&) = delete;

 private:
  void* memory_ = nullptr;
};

struct StartRequest {
  void* (*start)(void*);
  void* argument;
  const TestDescriptor* test;
  TestContext* context;  // held for the new thread, or null
};

void* start_for_test(void* raw) {
  const StartRequest request = *static_cast<StartRequest*>(raw);
  std::free(raw);
  starting_test = request.test;
  // Let go of last, once everything the thread did on its way out is done.
  const InheritedTestContext context(request.context);
  const OwnAlternateStack alternate_stack;
  try {
    return request.start(request.argument);
  } catch (const service::FatalError& error) {
    // A check that ends its test, failed on this thread: the test fails with
    // its report, and this thread alone ends, as though it had returned.
    if (!report_failure_of_this_thread({error.location(), error.message(), error.backtrace()})) {
      throw;
    }
    return nullptr;
  }
}

int create_thread(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*),
                  void* argument) {
  const CreateThread create = next_create_thread.get();
  if (create == nullptr) return EAGAIN;
  const TestDescriptor* test = own_test != nullptr ? own_test : starting_test;
  if (test == nullptr && this_threads_binding.context == nullptr) {
    return create(thread, attributes, start, argument);
  }
  // From malloc, not operator new, which the program may have replaced to
  // count or check allocations. Without the memory to say whose it is, the
  // thread still starts.
  void* request = std::malloc(sizeof(StartRequest));
  if (request == nullptr) return create(thread, attributes, start, argument);
  TestContext* context = context_for_new_thread();
  new (request) StartRequest{start, argument, test, context};
  const int error = create(thread, attributes, &start_for_test, request);
  if (error != 0) {
    std::free(request);
    if (context != nullptr) context->release();
  }
  return error;
}

}  // namespace

const TestDescriptor* set_this_threads_test(const TestDescriptor* test) noexcept {
  const TestDescriptor* previous = own_test;
  own_test = test;
  return previous;
}

const TestDescriptor* this_threads_test() noexcept { return own_test; }

const TestDescriptor* test_that_started_this_thread() noexcept {
  return own_test == nullptr ? starting_test : nullptr;
}

bool install_alternate_signal_stack(void* memory, std::size_t size) noexcept {
  if (memory == nullptr) return false;
  stack_t stack{};
  stack.ss_sp = memory;
  stack.ss_size = size;
  stack_t previous{};
  if (::sigaltstack(&stack, &previous) != 0) return false;
  // The previous setting comes back from the same call, and is put back
  // only when there was one.
  if ((previous.ss_flags & SS_DISABLE) != 0) return true;
  ::sigaltstack(&previous, nullptr);
  return false;
}

}  // namespace harness::internal

// Every thread of the process starts here.
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                              void* (*start)(void*), void* argument) noexcept {
  return harness::internal::create_thread(thread, attributes, start, argument);
}
