// Domain names through the ICU that Windows ships as icu.dll (Windows 10
// version 1903 and later), loaded at run time so the program still starts on
// systems without it. There the system's IDNA2003 functions stand in; they
// differ from UTS #46 in ways listed at fallback_label below.
#include <windows.h>

#include <winnls.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>

#include "platform/idna.h"

namespace tamri {
namespace {

constexpr const char* kInvalidDomain = "invalid domain name";

// The few declarations of ICU's C interface used here; mingw has no ICU
// headers, and icu.dll exports these names unversioned.
struct UIDNA;
using UErrorCode = int;
constexpr UErrorCode U_ZERO_ERROR = 0;
constexpr UErrorCode U_BUFFER_OVERFLOW_ERROR = 15;
struct UIDNAInfo {
    std::int16_t size;
    std::int8_t is_transitional_different;
    std::int8_t reserved_b3;
    std::uint32_t errors;
    std::int32_t reserved_i2;
    std::int32_t reserved_i3;
};
static_assert(sizeof(UIDNAInfo) == 16);
constexpr std::uint32_t UIDNA_USE_STD3_RULES = 0x2;
constexpr std::uint32_t UIDNA_CHECK_BIDI = 0x4;
constexpr std::uint32_t UIDNA_CHECK_CONTEXTJ = 0x8;
constexpr std::uint32_t UIDNA_NONTRANSITIONAL_TO_ASCII = 0x10;
constexpr std::uint32_t UIDNA_ERROR_EMPTY_LABEL = 0x1;
constexpr std::uint32_t UIDNA_ERROR_LABEL_TOO_LONG = 0x2;
constexpr std::uint32_t UIDNA_ERROR_DOMAIN_NAME_TOO_LONG = 0x4;
constexpr std::uint32_t UIDNA_ERROR_LEADING_HYPHEN = 0x8;
constexpr std::uint32_t UIDNA_ERROR_TRAILING_HYPHEN = 0x10;
constexpr std::uint32_t UIDNA_ERROR_HYPHEN_3_4 = 0x20;

using OpenUts46 = UIDNA* (*)(std::uint32_t options, UErrorCode* status);
using Close = void (*)(UIDNA* idna);
using NameToAscii = std::int32_t (*)(const UIDNA* idna, const wchar_t* name, std::int32_t length,
                                     wchar_t* dest, std::int32_t capacity, UIDNAInfo* info,
                                     UErrorCode* status);

// icu.dll and its two converters (lenient and strict), for the life of the
// process. ICU allows concurrent use of one converter.
class SystemIcu {
public:
    SystemIcu() {
        module_ = LoadLibraryExW(L"icu.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (module_ == nullptr) return;
        const auto open = reinterpret_cast<OpenUts46>(
            reinterpret_cast<void*>(GetProcAddress(module_, "uidna_openUTS46")));
        close_ = reinterpret_cast<Close>(
            reinterpret_cast<void*>(GetProcAddress(module_, "uidna_close")));
        to_ascii_ = reinterpret_cast<NameToAscii>(
            reinterpret_cast<void*>(GetProcAddress(module_, "uidna_nameToASCII")));
        if (open == nullptr || close_ == nullptr || to_ascii_ == nullptr) return;
        constexpr std::uint32_t kOptions =
            UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ;
        UErrorCode status = U_ZERO_ERROR;
        lenient_ = open(kOptions, &status);
        if (status > U_ZERO_ERROR) lenient_ = nullptr;
        status = U_ZERO_ERROR;
        strict_ = open(kOptions | UIDNA_USE_STD3_RULES, &status);
        if (status > U_ZERO_ERROR) strict_ = nullptr;
    }
    ~SystemIcu() {
        if (lenient_ != nullptr) close_(lenient_);
        if (strict_ != nullptr) close_(strict_);
        if (module_ != nullptr) FreeLibrary(module_);
    }
    SystemIcu(const SystemIcu&) = delete;
    SystemIcu& operator=(const SystemIcu&) = delete;

    bool usable() const { return lenient_ != nullptr && strict_ != nullptr; }

    // Returns the ICU status; `info.errors` holds what the name broke.
    UErrorCode to_ascii(const std::wstring& name, bool be_strict, std::wstring& out,
                        UIDNAInfo& info) const {
        for (;;) {
            UErrorCode status = U_ZERO_ERROR;
            info = UIDNAInfo{sizeof(UIDNAInfo), 0, 0, 0, 0, 0};
            const std::int32_t size =
                to_ascii_(be_strict ? strict_ : lenient_, name.data(),
                          static_cast<std::int32_t>(name.size()), out.data(),
                          static_cast<std::int32_t>(out.size()), &info, &status);
            if (status == U_BUFFER_OVERFLOW_ERROR && static_cast<std::size_t>(size) > out.size()) {
                out.resize(static_cast<std::size_t>(size));
                continue;
            }
            if (status <= U_ZERO_ERROR) out.resize(static_cast<std::size_t>(size));
            return status;
        }
    }

private:
    HMODULE module_ = nullptr;
    Close close_ = nullptr;
    NameToAscii to_ascii_ = nullptr;
    UIDNA* lenient_ = nullptr;
    UIDNA* strict_ = nullptr;
};

const SystemIcu* system_icu() {
    static const SystemIcu icu;
    return icu.usable() ? &icu : nullptr;
}

// ICU always applies the hyphen rules and the DNS lengths; leave out what the
// caller did not ask for.
std::uint32_t relevant_errors(std::uint32_t errors, bool be_strict) {
    errors &= ~(UIDNA_ERROR_HYPHEN_3_4 | UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN);
    if (!be_strict) {
        errors &= ~(UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                    UIDNA_ERROR_DOMAIN_NAME_TOO_LONG);
    }
    return errors;
}

bool is_ascii(std::string_view s) {
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

template <class Char>
std::string lower_ascii(std::basic_string_view<Char> s) {
    std::string out;
    out.reserve(s.size());
    for (Char c : s) {
        out += static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    }
    return out;
}

bool is_dot(wchar_t c) { return c == L'.' || c == 0x3002 || c == 0xFF0E || c == 0xFF61; }

// Ill-formed UTF-8 becomes U+FFFD, which both converters refuse.
std::wstring to_utf16(std::string_view s) {
    if (s.empty()) return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()),
                                         nullptr, 0);
    std::wstring out(static_cast<std::size_t>(std::max(size, 0)), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), size);
    return out;
}

// The STD3 ASCII rules (hyphens aside) and the DNS lengths, on the finished name.
bool meets_strict_rules(std::string_view name) {
    if (name.ends_with('.')) name.remove_suffix(1);
    if (name.empty() || name.size() > 253) return false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = std::min(name.find('.', start), name.size());
        const std::string_view label = name.substr(start, end - start);
        if (label.empty() || label.size() > 63) return false;
        const bool ldh = std::all_of(label.begin(), label.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        });
        if (!ldh) return false;
        if (end == name.size()) return true;
        start = end + 1;
    }
}

// One label through IdnToAscii (IDNA2003). It refuses the deviation
// characters (sharp s, final sigma, the two joiners): IDNA2003 maps them away
// where UTS #46 keeps them, so the name would silently become another host.
// Unassigned code points are let through, since the system's tables may be
// older than letters and symbols that UTS #46 accepts. Differences that remain:
// labels over 63 characters are refused even when lenient, and the
// right-to-left rules are the system's (IDNA2003's per label; Wine has none).
Result<std::string> fallback_label(std::wstring_view label) {
    for (wchar_t c : label) {
        if (c == 0 || c == 0x00DF || c == 0x03C2 || c == 0x200C || c == 0x200D)
            return fail(kInvalidDomain);
    }
    const bool ascii =
        std::all_of(label.begin(), label.end(), [](wchar_t c) { return c < 0x80; });
    if (ascii) {
        std::string out = lower_ascii(label);
        if (out.starts_with("xn--")) {
            // IDNA2003 passes ASCII labels through; decode it to check the punycode.
            wchar_t decoded[256];
            if (IdnToUnicode(0, label.data(), static_cast<int>(label.size()), decoded, 256) == 0)
                return fail(kInvalidDomain);
        }
        return out;
    }
    wchar_t out[256];
    const int size = IdnToAscii(IDN_ALLOW_UNASSIGNED, label.data(),
                                static_cast<int>(label.size()), out, 256);
    const std::wstring_view ascii_label(out, static_cast<std::size_t>(std::max(size, 0)));
    if (size <= 0 || std::any_of(ascii_label.begin(), ascii_label.end(),
                                 [](wchar_t c) { return c >= 0x80; }))
        return fail(kInvalidDomain);
    return lower_ascii(ascii_label);
}

Result<std::string> fallback_to_ascii(std::wstring_view name) {
    std::string out;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= name.size(); ++i) {
        if (i < name.size() && !is_dot(name[i])) continue;
        if (start != 0) out += '.';
        const std::wstring_view label = name.substr(start, i - start);
        start = i + 1;
        if (label.empty()) continue;  // refused by strict callers at the end
        auto ascii = fallback_label(label);
        if (!ascii) return ascii;
        out += *ascii;
    }
    return out;
}

}  // namespace

Result<std::string> domain_to_ascii(std::string_view domain, bool be_strict) {
    if (domain.empty()) return fail(kInvalidDomain);
    // Browsers never reject an all-ASCII name here, whatever its "xn--" labels
    // hold: they only lower-case it.
    if (!be_strict && is_ascii(domain)) return lower_ascii(domain);
    if (domain.size() > INT_MAX / 4) return fail(kInvalidDomain);

    const std::wstring name = to_utf16(domain);
    std::string out;
    if (const SystemIcu* icu = system_icu()) {
        std::wstring ascii(name.size() * 2 + 16, L'\0');
        UIDNAInfo info{};
        const UErrorCode status = icu->to_ascii(name, be_strict, ascii, info);
        if (status > U_ZERO_ERROR || relevant_errors(info.errors, be_strict) != 0)
            return fail(kInvalidDomain);
        if (std::any_of(ascii.begin(), ascii.end(), [](wchar_t c) { return c >= 0x80; }))
            return fail(kInvalidDomain);
        out = lower_ascii(std::wstring_view(ascii));
    } else {
        auto ascii = fallback_to_ascii(name);
        if (!ascii) return ascii;
        out = std::move(*ascii);
        if (be_strict && !meets_strict_rules(out)) return fail(kInvalidDomain);
    }
    if (out.empty()) return fail(kInvalidDomain);
    return out;
}

bool domain_to_ascii_is_uts46() { return system_icu() != nullptr; }

}  // namespace tamri
