#include <idn2.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "platform/idna.h"

namespace tamri {
namespace {

constexpr const char* kInvalidDomain = "invalid domain name";

struct Idn2Free {
    void operator()(char* p) const { idn2_free(p); }
};

bool is_ascii(std::string_view s) {
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string lower(std::string_view s) {
    std::string out(s.size(), '\0');
    std::transform(s.begin(), s.end(), out.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    return out;
}

// Calls f on each label until it returns false. Labels end at '.' or at one
// of the three other full stops that IDNA maps to '.'.
template <class F>
bool each_label(std::string_view s, F f) {
    static constexpr std::string_view kOtherStops[] = {"\xE3\x80\x82", "\xEF\xBC\x8E",
                                                       "\xEF\xBD\xA1"};
    std::size_t start = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        std::size_t stop_size = s[i] == '.' ? 1 : 0;
        for (std::string_view stop : kOtherStops) {
            if (s.substr(i).starts_with(stop)) stop_size = stop.size();
        }
        if (stop_size == 0) continue;
        if (!f(s.substr(start, i - start))) return false;
        i += stop_size - 1;
        start = i + 1;
    }
    return f(s.substr(start));
}

// One label through the library: mapping, normalisation, validation and
// punycode; or the validation of a label that is punycode already.
Result<std::string> label_to_ascii(std::string_view label, bool be_strict) {
    // The library reads a C string, so an embedded NUL would cut it short.
    if (label.find('\0') != std::string_view::npos) return fail(kInvalidDomain);
    const std::string input(label);
    char* raw = nullptr;
    const int flags = IDN2_NONTRANSITIONAL | (be_strict ? IDN2_USE_STD3_ASCII_RULES : 0);
    const int rc = idn2_lookup_u8(reinterpret_cast<const uint8_t*>(input.c_str()),
                                  reinterpret_cast<uint8_t**>(&raw), flags);
    const std::unique_ptr<char, Idn2Free> owned(raw);
    if (rc != IDN2_OK) return fail(std::string(kInvalidDomain) + ": " + idn2_strerror(rc));
    return std::string(raw);
}

// STD3 ASCII rules and DNS length limits, for strict callers.
Result<std::string> check_strict(std::string s) {
    std::string_view name = s;
    if (name.ends_with('.')) name.remove_suffix(1);
    if (name.empty() || name.size() > 253) return fail(kInvalidDomain);
    const bool valid = each_label(name, [](std::string_view label) {
        return !label.empty() && label.size() <= 63 && label.front() != '-' &&
               label.back() != '-' && std::all_of(label.begin(), label.end(), [](char c) {
                   return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
               });
    });
    if (!valid) return fail(kInvalidDomain);
    return s;
}

}  // namespace

Result<std::string> domain_to_ascii(std::string_view domain, bool be_strict) {
    // Browsers never reject an ASCII name here, whatever its "xn--" labels
    // hold: they only lower-case it.
    if (!be_strict && is_ascii(domain)) return lower(domain);

    // Label by label, so that plain ASCII labels next to Unicode ones keep the
    // lenient hyphen rules; the library would apply its own to the whole name.
    std::string out;
    std::optional<Error> error;
    bool first = true;
    each_label(domain, [&](std::string_view label) {
        if (!first) out += '.';
        first = false;
        if (is_ascii(label) && !lower(label.substr(0, 4)).starts_with("xn--")) {
            out += lower(label);
            return true;
        }
        auto ascii = label_to_ascii(label, be_strict);
        if (!ascii) {
            error = ascii.error();
            return false;
        }
        out += *ascii;
        return true;
    });
    if (error) return std::unexpected(*error);
    if (out.empty()) return fail(kInvalidDomain);
    if (be_strict) return check_strict(std::move(out));
    return out;
}

}  // namespace tamri
