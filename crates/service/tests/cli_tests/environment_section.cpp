// environment_section check|write PAGE: the environment section of a page
// of the documentation (docs/command-line.md), made from the harness's
// environment table, so that the page says what the help says.
//
// The section is the text between the two marker lines below. `check` exits
// with status 1, naming the command that rewrites it, when the page's
// section differs from the table (or its markers are missing); `write`
// replaces the section in place.

#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "command_line/environment_table.hpp"

namespace {

using harness::internal::EnvironmentRow;

constexpr std::string_view kBegin = "<!-- environment table: begin -->\n";
constexpr std::string_view kEnd = "<!-- environment table: end -->\n";

// A cell of a Markdown table: one line, its bars escaped.
std::string cell(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') {
      out += ' ';
    } else {
      if (c == '|') out += '\\';
      out += c;
    }
  }
  return out;
}

// The entry's default once when its variables share it, else each
// variable's own.
std::string defaults(std::span<const EnvironmentRow> rows) {
  bool shared = true;
  for (const EnvironmentRow& row : rows)
    shared = shared && row.default_value == rows.front().default_value;
  if (shared) return cell(rows.front().default_value);
  std::string out;
  for (const EnvironmentRow& row : rows) {
    if (!out.empty()) out += "; ";
    out += '`';
    out += row.name;
    out += "` ";
    out += cell(row.default_value);
  }
  return out;
}

std::string section() {
  std::string out = "| variable | what it does | when unset |\n|---|---|---|\n";
  for (const auto entry : harness::internal::environment_entries()) {
    std::string names;
    for (const EnvironmentRow& row : entry) {
      names += names.empty() ? "`" : ", `";
      names += row.name;
      names += '`';
    }
    // Appended piece by piece: GCC 12 at -O3 takes the copy inside
    // `"| " + names` for an overlapping one (-Wrestrict).
    out += "| ";
    out += names;
    out += " | ";
    out += cell(harness::internal::with_defaults(entry.front().help));
    out += " | ";
    out += defaults(entry);
    out += " |\n";
  }
  return out;
}

struct Split {
  std::string before;  // up to and with the begin marker
  std::string body;
  std::string after;  // from the end marker on
};

std::optional<Split> split(const std::string& text) {
  const auto begin = text.find(kBegin);
  if (begin == std::string::npos) return std::nullopt;
  const auto body = begin + kBegin.size();
  const auto end = text.find(kEnd, body);
  if (end == std::string::npos) return std::nullopt;
  return Split{text.substr(0, body), text.substr(body, end - body), text.substr(end)};
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc == 3 ? argv[1] : "";
  if (mode != "check" && mode != "write") {
    std::cerr << "usage: environment_section check|write PAGE\n";
    return 2;
  }
  const std::string path = argv[2];
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cerr << path << ": cannot be read\n";
    return 1;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto parts = split(text);
  if (!parts) {
    std::cerr << path << ": no environment section between '" << kBegin.substr(0, kBegin.size() - 1)
              << "' and '" << kEnd.substr(0, kEnd.size() - 1) << "'\n";
    return 1;
  }
  const std::string wanted = section();
  if (mode == "check") {
    if (parts->body == wanted) return 0;
    std::cerr << path << ": the environment section differs from the environment table; "
              << "rewrite it with: environment_section write " << path << '\n';
    return 1;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << parts->before << wanted << parts->after;
  return out ? 0 : 1;
}
