#include <unicode/uidna.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>

#include "platform/idna.h"

namespace tamri {
namespace {

constexpr const char* kInvalidDomain = "invalid domain name";

struct UidnaClose {
    void operator()(UIDNA* p) const { uidna_close(p); }
};
using UidnaPtr = std::unique_ptr<UIDNA, UidnaClose>;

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

// One immutable converter per mode; ICU allows concurrent use of a UIDNA.
const UIDNA* converter(bool be_strict) {
    const auto open = [](uint32_t options) {
        UErrorCode status = U_ZERO_ERROR;
        UidnaPtr idna(uidna_openUTS46(options, &status));
        return U_SUCCESS(status) ? std::move(idna) : nullptr;
    };
    constexpr uint32_t kOptions =
        UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ;
    static const UidnaPtr lenient = open(kOptions);
    static const UidnaPtr strict = open(kOptions | UIDNA_USE_STD3_RULES);
    return be_strict ? strict.get() : lenient.get();
}

// ICU always applies the hyphen rules and the DNS lengths; leave out what the
// caller did not ask for.
uint32_t relevant_errors(uint32_t errors, bool be_strict) {
    errors &= ~uint32_t{UIDNA_ERROR_HYPHEN_3_4 | UIDNA_ERROR_LEADING_HYPHEN |
                        UIDNA_ERROR_TRAILING_HYPHEN};
    if (!be_strict) {
        errors &= ~uint32_t{UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                            UIDNA_ERROR_DOMAIN_NAME_TOO_LONG};
    }
    return errors;
}

}  // namespace

Result<std::string> domain_to_ascii(std::string_view domain, bool be_strict) {
    if (domain.empty()) return fail(kInvalidDomain);
    // Browsers never reject an all-ASCII name here, whatever its "xn--" labels
    // hold: they only lower-case it.
    if (!be_strict && is_ascii(domain)) return lower(domain);

    const UIDNA* idna = converter(be_strict);
    if (idna == nullptr) return fail("the system's Unicode library cannot convert domain names");
    if (domain.size() > INT32_MAX / 4) return fail(kInvalidDomain);
    // Punycode is rarely longer than twice its input; one retry covers the rest.
    std::string out(domain.size() * 2 + 16, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        const int32_t size = uidna_nameToASCII_UTF8(
            idna, domain.data(), static_cast<int32_t>(domain.size()), out.data(),
            static_cast<int32_t>(out.size()), &info, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
            out.resize(static_cast<std::size_t>(size));
            continue;
        }
        if (U_FAILURE(status) || relevant_errors(info.errors, be_strict) != 0 || size == 0)
            return fail(kInvalidDomain);
        out.resize(static_cast<std::size_t>(size));
        return out;
    }
    return fail(kInvalidDomain);
}

bool domain_to_ascii_is_uts46() { return true; }

}  // namespace tamri
