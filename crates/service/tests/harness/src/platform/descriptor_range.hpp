// Closing a range of descriptors at once, as a process that is to hold only
// a few of what it inherited does before it runs anything else (a fork
// server, a test's forked child): close-on-exec does nothing across fork.
//
// Threading: safe on any thread; meant for a process with one.
#pragma once

namespace harness::internal {

// Closes every descriptor from `first` to `last`, both included.
void close_descriptor_range(unsigned first, unsigned last);

// Closes every descriptor above standard error but `kept`.
void close_descriptors_but(int kept);

}  // namespace harness::internal
