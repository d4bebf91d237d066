/*
 * Converts between UTF-8 and UTF-16 by way of code points. Towards UTF-16 the text is repaired
 * first, so the decoder needs no checks of its own. The way back goes through one loop that joins
 * surrogate pairs, and a flag decides what becomes of a surrogate without a partner.
 */
#include "base/utf16.h"

#include <cstdint>

#include "base/utf8.h"

namespace tamri {

std::u16string utf8_to_utf16(std::string_view text) {
    // Repairing first leaves only well-formed sequences to decode.
    std::string valid = to_valid_utf8(text);
    std::u16string out;
    // Enough for the whole result: no sequence yields more UTF-16 units than it has bytes.
    out.reserve(valid.size());
    for (std::size_t i = 0; i < valid.size();) {
        auto b = [&](std::size_t k) {
            return static_cast<std::uint32_t>(static_cast<std::uint8_t>(valid[i + k]));
        };
        std::uint32_t cp;
        // After the repair the lead byte alone gives the length, and the continuation bytes are
        // sure to be there.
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
            // U+1F600 leaves 0xF600 here: the upper ten bits, 0x3D, give 0xD83D and the lower ten,
            // 0x200, give 0xDE00.
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        }
    }
    return out;
}

namespace {

// Does not refuse surrogates: 0xD800 comes out as ED A0 80, which from_utf16 relies on when it
// keeps invalid units.
void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string from_utf16(std::u16string_view text, bool keep_invalid) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t unit = text[i];
        bool high = unit >= 0xD800 && unit <= 0xDBFF;
        bool low = unit >= 0xDC00 && unit <= 0xDFFF;
        // The bound is tested before the next unit is read. A high surrogate without a low one
        // after it is handled alone, so D83D 0041 gives U+FFFD and then "A".
        if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if ((high || low) && !keep_invalid) {
            append_utf8(out, 0xFFFD);
        } else {
            append_utf8(out, unit);
        }
    }
    return out;
}

}  // namespace

std::string utf16_to_utf8(std::u16string_view text) {
    return from_utf16(text, false);
}

std::string utf16_to_utf8_keeping_invalid(std::u16string_view text) {
    return from_utf16(text, true);
}

}  // namespace tamri
