// Which test a thread works for: the test whose own thread it is, or the
// test that started it, directly or through threads of its own.
//
// Threads reach the system through pthread_create, which this module
// defines in place of the C library's (std::thread and every other way of
// starting a thread call it) and passes on to the system's, or to a
// sanitizer's that stands in front of it. A thread started while its starter
// works for a test inherits that test and gets an alternate signal stack of
// its own, so that a fault on it, a stack overflow included, can still be
// reported with the test's name, and shares the test's context (its
// captured output and its record of failures: outcome/test_context.hpp)
// until it ends. A check that ends its test, failed on such a thread, fails
// the test with its report and ends that thread alone, which returns from
// its start function with a null result (outcome/test_failures.hpp); a
// start function that lets no exception through (one declared noexcept)
// ends the process instead, as it would have. Any other thread starts as it
// would have.
//
// Readers are async-signal-safe: each reads a thread-local pointer.
// Threading: each thread sets and reads only its own.
#pragma once

#include "service/harness/descriptor.hpp"

namespace harness::internal {

// Marks the calling thread as `test`'s own (null: no test's) and returns
// what it was before.
const TestDescriptor* set_this_threads_test(const TestDescriptor* test) noexcept;

// The test whose own thread this is; null on any other thread.
const TestDescriptor* this_threads_test() noexcept;

// The test that started this thread, or a thread started by it; null on a
// test's own thread and on threads no test started.
const TestDescriptor* test_that_started_this_thread() noexcept;

// Makes `memory` (`size` bytes) the calling thread's alternate signal stack
// unless it has one already (a sanitizer may have given it one); true when
// `memory` is now in use. REQUIRES: `memory` stays mapped, and used by
// nothing else, while the thread may still take a signal on it.
bool install_alternate_signal_stack(void* memory, std::size_t size) noexcept;

}  // namespace harness::internal
