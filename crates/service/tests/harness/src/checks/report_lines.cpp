/*
 * Lays out label and value lines in two passes: the first finds the widest label, the second pads
 * each line to it.
 */
#include "checks/report_lines.hpp"

#include <algorithm>

namespace harness::internal {

std::string labelled_lines(std::span<const Labelled> lines) {
  std::size_t width = 0;
  for (const auto& [label, value] : lines) width = std::max(width, label.size());
  std::string text;
  for (const auto& [label, value] : lines) {
    if (!text.empty()) text += '\n';
    // For left and right the width is 5, so left gets two spaces and right one.
    text.append(1 + width - label.size(), ' ');
    text += label;
    text += ": ";
    text += value;
  }
  return text;
}

}  // namespace harness::internal
