/*
 * Turns the host text of a URL into its one printed form, or fails with a fixed message.
 * parse_host picks the route: brackets lead to the IPv6 parser, which fills eight 16-bit pieces
 * and prints them again; an opaque host is checked and escaped; the rest is percent-decoded,
 * converted to ASCII by a function the program hands over, checked, and read as IPv4 when its last
 * label is numeric. That function pointer is the only shared state that changes, and it must be
 * set before domains can be parsed.
 */
#include "base/url_host.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <optional>

#include "base/url.h"
#include "base/url_encoding.h"

namespace tamri::url_detail {
namespace {

constexpr const char* kInvalidIpv6 = "invalid URL: invalid IPv6 address";
constexpr const char* kInvalidIpv4 = "invalid URL: invalid IPv4 address";
constexpr const char* kForbiddenCodePoint = "invalid URL: forbidden code point in host";
constexpr const char* kInvalidDomain = "invalid URL: invalid domain";
constexpr const char* kNoDomainNames =
    "invalid URL: domain names cannot be read (the program gave the parser no IDNA)";

// Null until the program supplies a converter; the release store and acquire load let one thread
// set it while others parse.
std::atomic<DomainToAscii> g_domain_to_ascii{nullptr};

// Bit 1: forbidden in every host; bit 2: forbidden in a domain.
constexpr std::array<std::uint8_t, 256> kForbidden = [] {
    std::array<std::uint8_t, 256> t{};
    using namespace std::string_view_literals;
    // The sv suffix carries the length, so the leading NUL byte belongs to the set and the
    // literal's terminator does not. The value 3 sets both bits.
    for (char c : "\0\t\n\r #/:<>?@[\\]^|"sv) t[static_cast<unsigned char>(c)] = 3;
    for (int c = 0; c < 0x20; ++c) t[c] |= 2;
    t['%'] |= 2;
    t[0x7f] |= 2;
    return t;
}();

bool is_forbidden_host_byte(char c) {
    return (kForbidden[static_cast<unsigned char>(c)] & 1) != 0;
}

bool is_forbidden_domain_byte(char c) {
    return (kForbidden[static_cast<unsigned char>(c)] & 2) != 0;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// One dot-separated IPv4 part in decimal, octal ("0" prefix) or hex ("0x").
// Large values saturate just above 2^32: every caller rejects those anyway.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view s) {
    // An empty part is no number, which makes "1..2" fail in parse_ipv4.
    if (s.empty()) return std::nullopt;
    int radix = 10;
    if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        s.remove_prefix(2);
        radix = 16;
    } else if (s.size() >= 2 && s[0] == '0') {
        s.remove_prefix(1);
        radix = 8;
    }
    // A bare "0x" has no digits left here and reads as 0; "010" gives 8, and "09" fails because 9
    // is not an octal digit.
    std::uint64_t value = 0;
    for (char c : s) {
        const int d = hex_value(c);
        if (d < 0 || d >= radix) return std::nullopt;
        // Capping at every step keeps the next multiplication within 64 bits, however many digits
        // follow.
        value = std::min<std::uint64_t>(value * radix + d, std::uint64_t{1} << 33);
    }
    return value;
}

// A domain whose last label looks numeric must be an IPv4 address, so that
// "http://1.2.3.999/" fails instead of becoming a domain.
bool ends_in_number(std::string_view s) {
    if (s.empty()) return false;
    if (s.back() == '.') s.remove_suffix(1);
    // Without a dot, rfind gives npos, and adding 1 wraps to 0, so the whole text is the last
    // label.
    const std::string_view last = s.substr(s.rfind('.') + 1);
    if (!last.empty() && std::all_of(last.begin(), last.end(), is_digit)) return true;
    return parse_ipv4_number(last).has_value();
}

Result<std::string> parse_ipv4(std::string_view s) {
    if (!s.empty() && s.back() == '.') s.remove_suffix(1);
    std::array<std::uint64_t, 4> numbers{};
    std::size_t count = 0;
    for (std::size_t start = 0;;) {
        const std::size_t dot = s.find('.', start);
        // Tested before the part is read, so a fifth part fails instead of writing past the array.
        if (count == numbers.size()) return fail(kInvalidIpv4);
        const auto n = parse_ipv4_number(s.substr(start, dot - start));
        if (!n) return fail(kInvalidIpv4);
        numbers[count++] = *n;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    for (std::size_t i = 0; i + 1 < count; ++i) {
        if (numbers[i] > 255) return fail(kInvalidIpv4);
    }
    // The last part fills all the bytes the earlier parts left over.
    if (numbers[count - 1] >= (std::uint64_t{1} << (8 * (5 - count)))) return fail(kInvalidIpv4);
    std::uint64_t address = numbers[count - 1];
    for (std::size_t i = 0; i + 1 < count; ++i) address += numbers[i] << (8 * (3 - i));

    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += std::to_string((address >> shift) & 0xff);
        if (shift != 0) out += '.';
    }
    return out;
}

std::string serialize_ipv6(const std::array<std::uint16_t, 8>& pieces) {
    // The first longest run of two or more zero pieces is written as "::".
    int best_start = -1, best_len = 1;
    for (int i = 0; i < 8;) {
        int j = i;
        while (j < 8 && pieces[j] == 0) ++j;
        // Starting at length 1 leaves a lone zero piece written out, and the strict comparison
        // keeps the first of equally long runs.
        if (j - i > best_len) best_start = i, best_len = j - i;
        i = j == i ? i + 1 : j;
    }
    std::string out = "[";
    constexpr char hex[] = "0123456789abcdef";
    for (int i = 0; i < 8; ++i) {
        if (i == best_start) {
            // Past the start, the piece before has already written one colon, so a second
            // completes the "::".
            out += i == 0 ? "::" : ":";
            i += best_len - 1;
            continue;
        }
        const std::uint16_t v = pieces[i];
        bool started = false;
        for (int shift = 12; shift >= 0; shift -= 4) {
            const int d = (v >> shift) & 15;
            // Leading zeros are dropped, but the last digit is kept so that a zero piece prints
            // "0".
            if (d == 0 && !started && shift != 0) continue;
            started = true;
            out += hex[d];
        }
        if (i != 7) out += ':';
    }
    out += ']';
    return out;
}

Result<std::string> parse_ipv6(std::string_view s) {
    std::array<std::uint16_t, 8> pieces{};
    int index = 0;
    // Index of the piece just after the "::", or -1 while none was seen; a second "::" is refused.
    int compress = -1;
    std::size_t p = 0;
    auto at = [&](std::size_t i) -> int {
        return i < s.size() ? static_cast<unsigned char>(s[i]) : -1;
    };

    if (at(p) == ':') {
        if (at(p + 1) != ':') return fail(kInvalidIpv6);
        p += 2;
        // The "::" itself takes up one piece, left zero, so it stands for at least one.
        compress = ++index;
    }
    while (at(p) != -1) {
        if (index == 8) return fail(kInvalidIpv6);
        if (at(p) == ':') {
            if (compress != -1) return fail(kInvalidIpv6);
            ++p;
            compress = ++index;
            continue;
        }
        int value = 0, length = 0;
        while (length < 4 && at(p) != -1 && hex_value(static_cast<char>(at(p))) >= 0) {
            value = value * 16 + hex_value(static_cast<char>(at(p)));
            ++p, ++length;
        }
        if (at(p) == '.') {
            // An embedded IPv4 address fills the last two pieces.
            if (length == 0) return fail(kInvalidIpv6);
            // Go back over the digits just read as hex, since they must be read again as decimal.
            p -= length;
            if (index > 6) return fail(kInvalidIpv6);
            int numbers_seen = 0;
            while (at(p) != -1) {
                if (numbers_seen > 0) {
                    if (at(p) != '.' || numbers_seen >= 4) return fail(kInvalidIpv6);
                    ++p;
                }
                if (!is_digit(static_cast<char>(at(p)))) return fail(kInvalidIpv6);
                int part = -1;
                while (at(p) != -1 && is_digit(static_cast<char>(at(p)))) {
                    const int d = at(p) - '0';
                    if (part == 0) return fail(kInvalidIpv6);  // no leading zeros
                    part = part == -1 ? d : part * 10 + d;
                    if (part > 255) return fail(kInvalidIpv6);
                    ++p;
                }
                // Two decimal parts share a piece: "127.0" becomes 0x7f00, and the index moves on
                // after the second and fourth.
                pieces[index] = static_cast<std::uint16_t>(pieces[index] * 0x100 + part);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) ++index;
            }
            if (numbers_seen != 4) return fail(kInvalidIpv6);
            break;
        }
        if (at(p) == ':') {
            ++p;
            // A single colon at the end fails, while in "1::" the second colon is still there for
            // the next round.
            if (at(p) == -1) return fail(kInvalidIpv6);
        } else if (at(p) != -1) {
            return fail(kInvalidIpv6);
        }
        pieces[index++] = static_cast<std::uint16_t>(value);
    }
    if (compress != -1) {
        // Move the pieces after "::" to the end.
        int swaps = index - compress;
        // In "1::2" the 2 was stored in piece 2 with compress at 2, so one swap takes it to piece
        // 7 and leaves zeros between.
        index = 7;
        while (index != 0 && swaps > 0) {
            std::swap(pieces[index], pieces[compress + swaps - 1]);
            --index, --swaps;
        }
    } else if (index != 8) {
        return fail(kInvalidIpv6);
    }
    return serialize_ipv6(pieces);
}

Result<std::string> parse_opaque_host(std::string_view s) {
    for (char c : s) {
        if (is_forbidden_host_byte(c)) return fail(kForbiddenCodePoint);
    }
    std::string out;
    // A "%" is neither forbidden nor escaped here, so escapes already in the text stay as they
    // are; non-ASCII bytes become escapes.
    append_encoded(out, s, EncodeSet::c0_control);
    return out;
}

}  // namespace

Result<std::string> parse_host(std::string_view input, bool is_opaque) {
    // Checked before is_opaque, so bracketed addresses are parsed alike for both kinds of host and
    // need no converter.
    if (!input.empty() && input.front() == '[') {
        if (input.size() < 2 || input.back() != ']') return fail(kInvalidIpv6);
        return parse_ipv6(input.substr(1, input.size() - 2));
    }
    if (is_opaque) return parse_opaque_host(input);

    const DomainToAscii domain_to_ascii = g_domain_to_ascii.load(std::memory_order_acquire);
    if (!domain_to_ascii) return fail(kNoDomainNames);
    auto ascii = domain_to_ascii(percent_decode(input), false);
    if (!ascii) return fail(kInvalidDomain);
    // The check has to follow the decoding, which can bring in delimiters: "a%2Fb" decodes to
    // "a/b".
    for (char c : *ascii) {
        if (is_forbidden_domain_byte(c)) return fail(kForbiddenCodePoint);
    }
    if (ends_in_number(*ascii)) return parse_ipv4(*ascii);
    return ascii;
}

}  // namespace tamri::url_detail

namespace tamri {

void give_url_parser_domain_to_ascii(DomainToAscii convert) {
    url_detail::g_domain_to_ascii.store(convert, std::memory_order_release);
}

}  // namespace tamri
