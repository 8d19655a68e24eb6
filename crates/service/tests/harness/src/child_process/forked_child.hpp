// A test's child made by a fork server (fork_server.hpp): a copy of the
// server, which is a copy of the parent as it stood before its run began,
// that sets itself up as a spawned child is started and then runs its test
// as one does (test_child.hpp).
//
// The descriptors it is given are the server's: the null device, the
// writing ends of the test's output pipe (absent with capture off: the
// child then writes to the server's standard output and error, the
// parent's console) and of its record's pipe, wherever they lie. The child
// puts them on standard input, standard output and error, and kRecordFd, and
// closes every other descriptor, the server's socket included; its signal
// actions and mask are the server's, which the server set up for it.
//
// Threading: the child has one thread, the copy of the server's.
#pragma once

#include "child_process/child_record.hpp"
#include "service/harness/descriptor.hpp"

namespace harness::internal {

struct ForkedChildDescriptors {
  int null_device = -1;
  int output = -1;  // -1: capture is off
  int record = -1;
};

// Sets the child up and runs `test` for `parent`; ends the process with
// the test child's exit status, as returning from main would.
[[noreturn]] void run_forked_test_child(const TestDescriptor& test, ForkedChildDescriptors given,
                                        const ParentOfChild& parent);

}  // namespace harness::internal
