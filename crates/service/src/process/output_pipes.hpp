// OutputPipes: the pipes that carry a child's output back to this process,
// made before the child exists: the reading ends stay here, the writing ends
// go to the child (through posix_spawn's actions, or handed to whoever makes
// it) and are closed here once it has them.
//
// Both ends are close-on-exec, so that no program another thread starts
// meanwhile holds one; the reading ends lie above standard error and never
// block, and the writing ends above `floor`, so that a child putting them
// on its descriptors up to `floor` never overwrites one before it is read.
//
// Threading: make_output_pipes() may run on many threads at once.
#pragma once

#include <variant>
#include <vector>

#include "process/file_descriptor.hpp"

namespace service {

struct OutputPipes {
  std::vector<FileDescriptor> reading;  // the parent's, one per pipe
  std::vector<FileDescriptor> writing;  // the child's, in the same order
};

// `count` pipes as above, or the errno of the call that failed (EMFILE when
// no descriptor is left), with none of them left open.
std::variant<OutputPipes, int> make_output_pipes(int count, int floor);

}  // namespace service
