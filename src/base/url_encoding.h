// Percent-encoding for the URL parser. Internal to src/base/url*.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tamri::url_detail {

// Each set names the bytes it escapes; the sets nest, so a bit per set is enough.
enum class EncodeSet : std::uint8_t {
    c0_control = 1 << 0,
    fragment = 1 << 1,
    query = 1 << 2,
    special_query = 1 << 3,
    path = 1 << 4,
    userinfo = 1 << 5,
    component = 1 << 6,
};

namespace encoding_table {

constexpr std::uint8_t bit(EncodeSet s) {
    return static_cast<std::uint8_t>(s);
}

constexpr std::array<std::uint8_t, 256> make() {
    std::array<std::uint8_t, 256> t{};
    constexpr std::uint8_t all = 0x7f;
    for (int c = 0; c < 256; ++c) {
        if (c < 0x20 || c > 0x7e) t[c] = all;
    }
    auto add = [&t](std::string_view chars, std::uint8_t bits) {
        for (char c : chars) t[static_cast<unsigned char>(c)] |= bits;
    };
    const std::uint8_t query_and_up = bit(EncodeSet::query) | bit(EncodeSet::special_query) |
                                      bit(EncodeSet::path) | bit(EncodeSet::userinfo) |
                                      bit(EncodeSet::component);
    const std::uint8_t path_and_up =
        bit(EncodeSet::path) | bit(EncodeSet::userinfo) | bit(EncodeSet::component);
    const std::uint8_t userinfo_and_up = bit(EncodeSet::userinfo) | bit(EncodeSet::component);
    add(" \"<>", bit(EncodeSet::fragment) | query_and_up);
    add("`", bit(EncodeSet::fragment) | path_and_up);
    add("#", query_and_up);
    add("'", bit(EncodeSet::special_query));
    add("?^{}", path_and_up);
    add("/:;=@[\\]|", userinfo_and_up);
    add("$%&+,", bit(EncodeSet::component));
    return t;
}

inline constexpr std::array<std::uint8_t, 256> table = make();

}  // namespace encoding_table

inline bool in_set(unsigned char c, EncodeSet set) {
    return (encoding_table::table[c] & encoding_table::bit(set)) != 0;
}

inline void append_escape(std::string& out, unsigned char c) {
    constexpr char hex[] = "0123456789ABCDEF";
    const char esc[3] = {'%', hex[c >> 4], hex[c & 15]};
    out.append(esc, 3);
}

// Appends one byte, escaped when the set asks for it. Non-ASCII bytes are
// always escaped, so a UTF-8 sequence comes out as one escape per byte.
inline void append_encoded(std::string& out, char c, EncodeSet set) {
    const auto u = static_cast<unsigned char>(c);
    if (in_set(u, set)) {
        append_escape(out, u);
    } else {
        out += c;
    }
}

// The same for a run of bytes, copying the stretches that need no escape whole.
inline void append_encoded(std::string& out, std::string_view s, EncodeSet set) {
    std::size_t copied = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto u = static_cast<unsigned char>(s[i]);
        if (!in_set(u, set)) continue;
        out.append(s.data() + copied, i - copied);
        append_escape(out, u);
        copied = i + 1;
    }
    out.append(s.data() + copied, s.size() - copied);
}

inline int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "%" followed by two hex digits becomes that byte; any other "%" stays.
inline std::string percent_decode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        int hi = 0, lo = 0;
        if (s[i] == '%' && i + 2 < s.size() && (hi = hex_value(s[i + 1])) >= 0 &&
            (lo = hex_value(s[i + 2])) >= 0) {
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

}  // namespace tamri::url_detail
