// UTF-16 for text handed to systems that speak it (the Windows registry and
// every wide Windows call).
#pragma once

#include <string>
#include <string_view>

namespace tamri {

// The text as UTF-16 code units; ill-formed UTF-8 becomes U+FFFD, one per
// maximal ill-formed subpart, as to_valid_utf8 does.
std::u16string utf8_to_utf16(std::string_view text);

// UTF-16 as UTF-8, with one U+FFFD for each unpaired surrogate.
std::string utf16_to_utf8(std::u16string_view text);

// UTF-16 as UTF-8 where an unpaired surrogate is written as its own
// three-byte form instead. Nothing is lost, and is_valid_utf8 rejects the
// result exactly when the input was not valid UTF-16, so a caller can tell
// a broken value from a good one.
std::string utf16_to_utf8_keeping_invalid(std::u16string_view text);

}  // namespace tamri
