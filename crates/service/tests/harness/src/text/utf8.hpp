// UTF-8 validation, for command-line arguments and for reports whose formats
// (JSON, XML) must carry only valid text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace harness::internal {

// The length of the well-formed UTF-8 sequence at the start of `text`
// (1 to 4), or 0 when it does not start with one. Overlong forms, surrogates
// and code points above U+10FFFF are not well formed.
std::size_t utf8_sequence_length(std::string_view text);

bool is_valid_utf8(std::string_view text);

// `text` with every byte that is not part of a well-formed sequence written
// as \xNN.
std::string escape_invalid_utf8(std::string_view text);

}  // namespace harness::internal
