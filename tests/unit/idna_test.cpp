#include "platform/idna.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tamri {
namespace {

// The cases the URL test data leaves out: the strict mode and the rules that
// set the two modes apart. nullopt means the name is refused. Where an older
// IDNA stands in for UTS #46 (see domain_to_ascii_is_uts46), the cases it
// answers differently are left out.
struct Case {
    std::string domain;
    std::optional<std::string> lenient, strict;
    bool uts46_only = false;
};

TEST(DomainToAscii, MapsAndChecksNamesInBothModes) {
    const std::string long_label = "\xC3\xBC" + std::string(70, 'a');  // ü + 70 letters
    const Case cases[] = {
        {"EXAMPLE.com", "example.com", "example.com"},
        {"B\xC3\xBC" "cher.example", "xn--bcher-kva.example", "xn--bcher-kva.example"},
        // Non-transitional: sharp s stays itself instead of becoming "ss".
        {"fa\xC3\x9F.de", "xn--fa-hia.de", "xn--fa-hia.de", true},
        // Symbols are valid in UTS #46 though not in IDNA2008.
        {"\xE2\x98\x83.net", "xn--n3h.net", "xn--n3h.net"},
        // Full-width letters and the ideographic full stop are mapped.
        {"\xEF\xBC\xA1\xEF\xBC\xA2.\xC3\xBC\xE3\x80\x82x", "ab.xn--tda.x", "ab.xn--tda.x"},
        // A soft hyphen is mapped to nothing.
        {"\xC3\xBC\xC2\xADx", "xn--x-dha", "xn--x-dha"},
        {"\xC3\xBC.", "xn--tda.", "xn--tda."},
        // Hyphens are never checked.
        {"-\xC3\xBC-.ab--c", "xn-----xka.ab--c", "xn-----xka.ab--c"},
        // An all-ASCII name is only lower-cased when lenient, even with bad punycode.
        {"a.XN--pokxncvks", "a.xn--pokxncvks", std::nullopt},
        {"xn--a.\xC3\xBC", std::nullopt, std::nullopt},
        // STD3 rules and DNS lengths only when strict.
        {"a_b.com", "a_b.com", std::nullopt},
        {"\xC3\xBC_x.de", "xn--_x-wka.de", std::nullopt},
        {"\xC3\xBC..x", "xn--tda..x", std::nullopt},
        {long_label, "xn--" + std::string(70, 'a') + "-tgh", std::nullopt, true},
        {"", std::nullopt, std::nullopt},
        // Bidi: a right-to-left label must not start with a digit.
        {"1\xD7\x90.x", std::nullopt, std::nullopt, true},
        {"\xD7\x90\x31.x", "xn--1-zhc.x", "xn--1-zhc.x"},
        // A zero-width joiner outside its allowed context.
        {"a\xE2\x80\x8D" "b.\xC3\xBC", std::nullopt, std::nullopt},
        {"\xC3\xBC\xEF\xBF\xBD", std::nullopt, std::nullopt},  // U+FFFD is disallowed
        {"\xC3\xBC\xFF", std::nullopt, std::nullopt},           // not UTF-8
    };
    const bool uts46 = domain_to_ascii_is_uts46();
    for (const Case& c : cases) {
        if (c.uts46_only && !uts46) continue;
        SCOPED_TRACE(c.domain);
        for (const bool strict : {false, true}) {
            const auto expected = strict ? c.strict : c.lenient;
            const auto actual = domain_to_ascii(c.domain, strict);
            if (expected) {
                ASSERT_TRUE(actual) << (strict ? "strict: " : "lenient: ") << actual.error().text;
                EXPECT_EQ(*actual, *expected) << (strict ? "strict" : "lenient");
            } else {
                EXPECT_FALSE(actual) << (strict ? "strict: " : "lenient: ") << *actual;
            }
        }
    }
}

// The older IDNA would map these to other letters, and so to another host.
TEST(DomainToAscii, WithoutUts46RefusesWhatWouldBecomeAnotherHost) {
    if (domain_to_ascii_is_uts46()) GTEST_SKIP() << "the system converts with UTS #46";
    for (const char* domain : {"fa\xC3\x9F.de", "\xCF\x82.gr", "a\xE2\x80\x8C\xC3\xBC.de"}) {
        SCOPED_TRACE(domain);
        EXPECT_FALSE(domain_to_ascii(domain, false));
    }
}

}  // namespace
}  // namespace tamri
