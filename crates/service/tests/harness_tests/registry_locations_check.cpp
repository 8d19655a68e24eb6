// registry_locations_check ROOT EXECUTABLE
//
// Asks a test executable for its registry (--list --format json) and checks
// each entry's recorded location against the source: the name must stand at
// start_line:start_column of source_path (relative to ROOT), end where
// end_column says, on the same line, right after what stands before it from
// the line's start: "SERVICE_TEST(" or "SERVICE_TEST_F(Fixture, ". Exit
// status 0 when every entry holds, 1 otherwise.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace {

// Lines and columns count from 1, and end_column is the column just past the name: a five-letter
// name starting at column 14 ends at 19.
struct Entry {
  std::string name;
  std::string source_path;
  unsigned start_line, start_column, end_line, end_column;
};

// Matches the quoted key with its colon and value side by side, without spaces. Group 2 is the
// text of a quoted value, without its quotes, and group 3 a bare number; either comes back as
// text, and an absent key gives nullopt.
std::optional<std::string> field(const std::string& line, const std::string& name) {
  const std::regex pattern("\"" + name + "\":(\"([^\"]*)\"|([0-9]+))");
  std::smatch match;
  if (!std::regex_search(line, match, pattern)) return std::nullopt;
  return match[2].matched ? match[2].str() : match[3].str();
}

// The command goes through a shell, hence the quotes around the path. A pipe that can't be opened
// gives an empty list, which main reports as a failure.
std::vector<Entry> list_entries(const std::string& executable) {
  const std::string command = "'" + executable + "' --list --format json -Z unstable-options";
  std::vector<Entry> entries;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return entries;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
    const std::string line = buffer;
    const auto name = field(line, "name");
    const auto path = field(line, "source_path");
    // Output lines without both a name and a source path don't describe a test and are passed
    // over.
    if (!name || !path) continue;
    entries.push_back({*name, *path, static_cast<unsigned>(std::stoul(*field(line, "start_line"))),
                       static_cast<unsigned>(std::stoul(*field(line, "start_column"))),
                       static_cast<unsigned>(std::stoul(*field(line, "end_line"))),
                       static_cast<unsigned>(std::stoul(*field(line, "end_column")))});
  }
  pclose(pipe);
  return entries;
}

// A file that can't be opened gives no lines, so the line range check in main fails its entries.
std::vector<std::string> read_lines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Whether `line` holds the entry's name at its columns, closed by ")"
// and right after what SERVICE_TEST or SERVICE_TEST_F puts before it from
// the line's start: "SERVICE_TEST(" or "SERVICE_TEST_F(Fixture, ".
bool defined_at(const std::string& line, const Entry& entry) {
  if (entry.start_column < 1 || line.size() < entry.end_column ||
      line.compare(entry.start_column - 1, entry.name.size(), entry.name) != 0 ||
      line.compare(entry.end_column - 1, 1, ")") != 0) {
    return false;
  }
  static const std::regex kBefore(R"(SERVICE_TEST\(|SERVICE_TEST_F\([A-Za-z_][A-Za-z0-9_:]*, )");
  return std::regex_match(line.substr(0, entry.start_column - 1), kBefore);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: registry_locations_check ROOT EXECUTABLE\n";
    return 2;
  }
  const std::vector<Entry> entries = list_entries(argv[2]);
  if (entries.empty()) {
    std::cerr << "no registry entries listed by " << argv[2] << '\n';
    return 1;
  }
  int wrong = 0;
  for (const Entry& entry : entries) {
    const std::vector<std::string> lines =
        read_lines(std::string(argv[1]) + "/" + entry.source_path);
    const std::string where = entry.source_path + ":" + std::to_string(entry.start_line) + ":" +
                              std::to_string(entry.start_column);
    const bool holds = entry.start_line >= 1 && entry.start_line <= lines.size() &&
                       entry.end_line == entry.start_line &&
                       entry.end_column == entry.start_column + entry.name.size() &&
                       defined_at(lines[entry.start_line - 1], entry);
    if (!holds) {
      std::cerr << entry.name << ": not defined at " << where << '\n';
      ++wrong;
    }
  }
  std::cout << entries.size() - static_cast<std::size_t>(wrong) << " of " << entries.size()
            << " registry locations hold\n";
  return wrong == 0 ? 0 : 1;
}
