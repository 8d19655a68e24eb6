// The calling thread's error stream, as a test sees it: where std::cerr
// writes for that thread (its test's capture buffer, or the console).
#pragma once

#include <string_view>

namespace harness::internal {

// Writes `text` there through a stream of its own: a test that left
// std::cerr failed or with odd flags must not cost the harness's text.
void write_to_error_stream(std::string_view text);

}  // namespace harness::internal
