#include "outcome/error_stream.hpp"

#include <iostream>

namespace harness::internal {

void write_to_error_stream(std::string_view text) {
  std::ostream out(std::cerr.rdbuf());
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.flush();
}

}  // namespace harness::internal
