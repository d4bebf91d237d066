#include "base/utf16.h"

#include <cstdint>

#include "base/utf8.h"

namespace tamri {

std::u16string utf8_to_utf16(std::string_view text) {
    // Repairing first leaves only well-formed sequences to decode.
    std::string valid = to_valid_utf8(text);
    std::u16string out;
    out.reserve(valid.size());
    for (std::size_t i = 0; i < valid.size();) {
        auto b = [&](std::size_t k) {
            return static_cast<std::uint32_t>(static_cast<std::uint8_t>(valid[i + k]));
        };
        std::uint32_t cp;
        std::uint32_t lead = b(0);
        if (lead < 0x80) {
            cp = lead;
            i += 1;
        } else if (lead < 0xE0) {
            cp = ((lead & 0x1F) << 6) | (b(1) & 0x3F);
            i += 2;
        } else if (lead < 0xF0) {
            cp = ((lead & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
            i += 3;
        } else {
            cp = ((lead & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) |
                 (b(3) & 0x3F);
            i += 4;
        }
        if (cp < 0x10000) {
            out += static_cast<char16_t>(cp);
        } else {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        }
    }
    return out;
}

}  // namespace tamri
