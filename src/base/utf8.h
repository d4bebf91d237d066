// UTF-8 checks and repair for text that crosses process boundaries.
#pragma once

#include <string>
#include <string_view>

namespace tamri {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view text);

// The text with every ill-formed sequence replaced by U+FFFD (one per
// maximal ill-formed subpart, as the Unicode standard recommends).
std::string to_valid_utf8(std::string_view text);

}  // namespace tamri
