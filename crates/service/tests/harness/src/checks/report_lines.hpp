// The labelled lines of a failed check's report, laid out as every check
// lays them out: each label right-aligned on its colon, one space before the
// longest, the value after ": ".
//
//     left: 3
//    right: 4
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace harness::internal {

using Labelled = std::pair<std::string_view, std::string_view>;

// The lines, each ending with a newline but the last.
std::string labelled_lines(std::span<const Labelled> lines);
inline std::string labelled_lines(std::initializer_list<Labelled> lines) {
  return labelled_lines(std::span<const Labelled>(lines.begin(), lines.size()));
}

}  // namespace harness::internal
