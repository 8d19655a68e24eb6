/*
 * Shortens a name to what the kernel accepts and gives it to the calling thread.
 */
#include "platform/thread_name.hpp"

#include <pthread.h>

#include <algorithm>
#include <string>

namespace harness::internal {

void name_this_thread(std::string_view name) {
  std::size_t length = std::min<std::size_t>(name.size(), 15);
  // Steps back while the first dropped byte continues a UTF-8 character: 14 bytes plus a two-byte
  // character keep 14.
  while (length > 0 && length < name.size() &&
         (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80) {
    --length;
  }
  const std::string short_name(name.substr(0, length));
  pthread_setname_np(pthread_self(), short_name.c_str());
}

}  // namespace harness::internal
