// UTF-16 for text handed to systems that speak it (the Windows registry).
#pragma once

#include <string>
#include <string_view>

namespace tamri {

// The text as UTF-16 code units; ill-formed UTF-8 becomes U+FFFD, one per
// maximal ill-formed subpart, as to_valid_utf8 does.
std::u16string utf8_to_utf16(std::string_view text);

}  // namespace tamri
