/*
 * Checks the conversions between UTF-8 and UTF-16 in both directions, above all what becomes of
 * ill-formed input. Going to UTF-16, bad bytes turn into U+FFFD. Going back, a lone surrogate is
 * either replaced or, by the keeping variant, written as three bytes that is_valid_utf8() rejects,
 * so a caller can still tell.
 */
#include "base/utf16.h"

#include <gtest/gtest.h>

#include "base/utf8.h"

namespace tamri {
namespace {

TEST(Utf16, ConvertsEveryEncodedLengthAndSurrogatePairs) {
    EXPECT_EQ(utf8_to_utf16(""), u"");
    // One character of each UTF-8 length, one to four bytes, then U+10FFFF, the last code point.
    // The four-byte ones each become a surrogate pair.
    EXPECT_EQ(utf8_to_utf16("A\xC3\xAB\xE2\x80\xA6\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"),
              u"A\u00EB\u2026\U0001F600\U0010FFFF");
    EXPECT_EQ(utf8_to_utf16(std::string_view("a\0b", 3)), std::u16string(u"a\0b", 3));
}

TEST(Utf16, ReplacesIllFormedInputOncePerMaximalSubpart) {
    struct Case {
        std::string_view in;
        std::u16string_view out;
    };
    // F0 9F 98 is a correct start of a longer form, so it gives one U+FFFD. After ED a second byte
    // of A0 is not allowed, so ED, A0 and 80 each give their own.
    const Case cases[] = {
        {"\xFF", u"\uFFFD"},
        {"a\x80z", u"a\uFFFDz"},
        {"\xC0\xAF", u"\uFFFD\uFFFD"},            // overlong
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
        {"\xF0\x9F\x98", u"\uFFFD"},              // truncated four-byte form
        {"\xF0\x9F\x98"
         "A",
         u"\uFFFDA"},
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
    };
    for (const Case& c : cases) EXPECT_EQ(utf8_to_utf16(c.in), c.out) << c.in;
}

TEST(Utf16, ToUtf8ReplacesEachUnpairedSurrogateOrKeepsItDetectably) {
    struct Case {
        std::u16string_view in;
        std::string_view repaired;
        std::string_view kept;
    };
    // In D800 D800 DC00 the first unit has no partner, while the other two form U+10000, which is
    // F0 90 80 80.
    const Case cases[] = {
        {u"A\u00EB\u2026\U0001F600", "A\xC3\xAB\xE2\x80\xA6\xF0\x9F\x98\x80",
         "A\xC3\xAB\xE2\x80\xA6\xF0\x9F\x98\x80"},
        {std::u16string_view(u"a\0b", 3), std::string_view("a\0b", 3), std::string_view("a\0b", 3)},
        {u"x\xD800", "x\xEF\xBF\xBD", "x\xED\xA0\x80"},            // lone high at the end
        {u"\xDC00y", "\xEF\xBF\xBDy", "\xED\xB0\x80y"},            // lone low
        {u"\xD800\xD800\xDC00", "\xEF\xBF\xBD\xF0\x90\x80\x80",  // high, then a pair
         "\xED\xA0\x80\xF0\x90\x80\x80"},
        {u"\xDC00\xD800", "\xEF\xBF\xBD\xEF\xBF\xBD", "\xED\xB0\x80\xED\xA0\x80"},  // reversed
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf16_to_utf8(c.in), c.repaired);
        EXPECT_TRUE(is_valid_utf8(utf16_to_utf8(c.in)));
        EXPECT_EQ(utf16_to_utf8_keeping_invalid(c.in), c.kept);
        // The kept form is invalid exactly when the input was, and goes back
        // to UTF-16 as the repaired form would.
        EXPECT_EQ(is_valid_utf8(c.kept), c.kept == c.repaired);
        // Only well-formed input can be compared with the original: ED A0 80 decodes to
        // replacement characters, not to D800.
        if (c.kept == c.repaired) EXPECT_EQ(utf8_to_utf16(c.kept), c.in);
    }
}

}  // namespace
}  // namespace tamri
