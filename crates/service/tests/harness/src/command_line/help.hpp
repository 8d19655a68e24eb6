// The --help text: the usage line with the program path as invoked, every
// option with its description, and notes on filters, parallel running,
// ordering, output capture and the environment variables.
#pragma once

#include <string>
#include <string_view>

namespace harness::internal {

std::string help_text(std::string_view program_path);

}  // namespace harness::internal
