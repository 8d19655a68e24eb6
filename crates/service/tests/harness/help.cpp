#include "harness/help.hpp"

namespace harness {

std::string help_text(std::string_view program_path) {
  std::string text = "Usage: ";
  text += program_path;
  text += " [OPTIONS] [FILTERS...]\n";
  return text;
}

}  // namespace harness
