// write_dictionary FILE: writes the command-line fuzzer's dictionary, made
// from the option table, so that every option the parser knows is among the
// fuzzer's words: each spelling of each option, each word of each value
// hint ("auto|always|never" gives three), and the bytes that separate or
// break arguments and variables (command_line_fuzzer.cpp).

#include <cstdio>
#include <set>
#include <string>
#include <string_view>

#include "command_line/option_table.hpp"

namespace {

// A dictionary entry: the text in double quotes, bytes outside printable
// ASCII (and the quote and backslash) as \xNN.
std::string entry(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7F || c == '"' || c == '\\') {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::set<std::string> words() {
  using harness::internal::OptionRow;
  // Besides the separators of arguments, the mark that starts the variables
  // and the one inside a shard.
  std::set<std::string> words = {"--", "=", std::string(1, '\0'), "\x01", "/", "\xc3\xa9", "\xff"};
  for (const OptionRow& row : harness::internal::option_table()) {
    if (!row.long_name.empty()) words.insert("--" + std::string(row.long_name));
    if (!row.hidden_alias.empty()) words.insert("--" + std::string(row.hidden_alias));
    if (row.short_name != '\0') words.insert(std::string{'-', row.short_name});
    std::string_view hint = row.hint;
    while (!hint.empty()) {
      const auto bar = hint.find('|');
      words.emplace(hint.substr(0, bar));
      hint = bar == std::string_view::npos ? std::string_view() : hint.substr(bar + 1);
    }
  }
  return words;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_dictionary FILE\n");
    return 2;
  }
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  std::fprintf(out, "# Made by write_dictionary from the option table; do not edit.\n");
  for (const std::string& word : words()) std::fprintf(out, "%s\n", entry(word).c_str());
  return std::fclose(out) == 0 ? 0 : 1;
}
