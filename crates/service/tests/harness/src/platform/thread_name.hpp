// Naming the calling thread after the test it runs, so that debuggers, `top`
// and core dumps show which test a thread belongs to.
#pragma once

#include <string_view>

namespace harness::internal {

// Names the calling thread `name`, cut to the 15 bytes Linux keeps at a
// character boundary. Naming the main thread renames the process as `ps`
// shows it.
void name_this_thread(std::string_view name);

}  // namespace harness::internal
