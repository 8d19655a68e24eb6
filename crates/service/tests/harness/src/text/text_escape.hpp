// Escaping arbitrary bytes (test names, failure texts, captured output) into
// JSON strings and XML text, so that any output a test writes still gives a
// well-formed report.
//
// Both read the input as UTF-8 and put U+FFFD REPLACEMENT CHARACTER in place
// of each byte that is not part of a well-formed sequence.
#pragma once

#include <string>
#include <string_view>

namespace harness::internal {

// A JSON string literal, quotes included: '"' and '\' escaped, control
// characters (U+0000-U+001F, U+007F) as \n, \t, ... or \u00XX, the rest as
// UTF-8.
std::string json_string(std::string_view text);

// Text for XML 1.0 content (or, with `attribute`, a double-quoted attribute
// value): markup characters as entities; tab, line feed and carriage return
// as character references where XML would otherwise normalise them away;
// characters that XML 1.0 cannot carry at all (other control characters,
// U+FFFE, U+FFFF) replaced by U+FFFD.
std::string xml_text(std::string_view text, bool attribute = false);

}  // namespace harness::internal
