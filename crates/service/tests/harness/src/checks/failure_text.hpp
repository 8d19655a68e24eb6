// The whole text of a failed check: the check's own, the message streamed
// after it on a line of its own (none when empty), then a line
// "context: ..." for each context the calling thread is inside, the
// outermost first (check_failure.hpp).
#pragma once

#include <string>
#include <string_view>

namespace harness::internal {

std::string failure_text(std::string_view check_text, std::string_view message);

}  // namespace harness::internal
