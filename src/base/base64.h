// Base64 with the standard alphabet and padding (RFC 4648, section 4).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tamri {

std::string base64_encode(std::span<const std::uint8_t> bytes);

// Strict: the length is a multiple of four, padding only at the end, no
// white space, and the unused bits of the last symbol are zero, so every
// byte string has exactly one accepted text.
Result<std::vector<std::uint8_t>> base64_decode(std::string_view text);

}  // namespace tamri
