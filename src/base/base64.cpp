/*
 * Converts between bytes and base64 text by moving 24 bits at a time through one integer: three
 * bytes on one side, four symbols on the other. Both directions rest on `kAlphabet`, from which
 * the decoding table is built at compile time, so they cannot disagree. Decoding stops at the
 * first fault and returns an error text giving the length or offset concerned.
 */
#include "base/base64.h"

#include <array>

namespace tamri {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> make_values() {
    std::array<std::int8_t, 256> values{};
    // Zero is the value of 'A', so bytes outside the alphabet need a negative mark.
    values.fill(-1);
    for (int i = 0; i < 64; ++i) values[static_cast<unsigned char>(kAlphabet[i])] = i;
    return values;
}
constexpr auto kValues = make_values();

// Quotes visible ASCII and shows other bytes, the space included, as hex, which keeps control
// bytes out of error texts.
std::string describe(char c) {
    auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x21 && byte <= 0x7e) return std::string("'") + c + "'";
    static constexpr char kHex[] = "0123456789ABCDEF";
    return std::string("byte 0x") + kHex[byte >> 4] + kHex[byte & 0x0f];
}

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes) {
    std::string out;
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        std::uint32_t v = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
        out += kAlphabet[v >> 18 & 63];
        out += kAlphabet[v >> 12 & 63];
        out += kAlphabet[v >> 6 & 63];
        out += kAlphabet[v & 63];
    }
    std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        // Missing bytes count as zero bits. The single byte 0x4D becomes 0x4D0000, giving "TQ" and
        // then two padding signs.
        std::uint32_t v = bytes[i] << 16 | (rest == 2 ? bytes[i + 1] << 8 : 0);
        out += kAlphabet[v >> 18 & 63];
        out += kAlphabet[v >> 12 & 63];
        out += rest == 2 ? kAlphabet[v >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

Result<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
    if (text.size() % 4 != 0) {
        return fail("invalid base64: the length " + std::to_string(text.size()) +
                    " is not a multiple of 4");
    }
    std::size_t padding = 0;
    // The length check above leaves at least four characters here, so the index cannot underflow.
    // A '=' further forward stays among the symbols and fails the table lookup.
    if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
    std::size_t symbols = text.size() - padding;

    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    std::uint32_t acc = 0;
    for (std::size_t i = 0; i < symbols; ++i) {
        std::int8_t v = kValues[static_cast<unsigned char>(text[i])];
        if (v < 0) {
            return fail("invalid base64: unexpected " + describe(text[i]) + " at offset " +
                        std::to_string(i));
        }
        acc = acc << 6 | static_cast<std::uint32_t>(v);
        if (i % 4 == 3) {
            out.push_back(static_cast<std::uint8_t>(acc >> 16));
            out.push_back(static_cast<std::uint8_t>(acc >> 8));
            out.push_back(static_cast<std::uint8_t>(acc));
            acc = 0;
        }
    }
    // Two symbols carry 12 bits for one byte. "TQ==" leaves 0x4D0, whose low four bits are zero,
    // and yields 0x4D; "TR==" leaves 0x4D1 and is refused.
    if (padding == 2) {
        if (acc & 0x0f) {
            return fail("invalid base64: the last symbol at offset " + std::to_string(symbols - 1) +
                        " has non-zero unused bits");
        }
        out.push_back(static_cast<std::uint8_t>(acc >> 4));
    } else if (padding == 1) {
        // Three symbols carry 18 bits for two bytes, so two bits are left over and the bytes sit
        // at shifts 10 and 2.
        if (acc & 0x03) {
            return fail("invalid base64: the last symbol at offset " + std::to_string(symbols - 1) +
                        " has non-zero unused bits");
        }
        out.push_back(static_cast<std::uint8_t>(acc >> 10));
        out.push_back(static_cast<std::uint8_t>(acc >> 2));
    }
    return out;
}

}  // namespace tamri
