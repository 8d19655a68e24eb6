// The backslash escapes that the quoted texts of failure reports and JSON
// strings share, so that both forms read a character the same way.
#pragma once

namespace harness::internal {

// The letter that follows a backslash for `c` in the quoted texts of failure
// reports and in JSON strings alike: '\\', `quote`, 'n', 'r' and 't'; '\0'
// for any other character. Each form adds its own further escapes.
constexpr char common_escape_letter(char c, char quote) {
  switch (c) {
    case '\\': return '\\';
    case '\n': return 'n';
    case '\r': return 'r';
    case '\t': return 't';
    default: return c == quote ? quote : '\0';
  }
}

}  // namespace harness::internal
