#include "base/utf16.h"

#include <gtest/gtest.h>

namespace tamri {
namespace {

TEST(Utf16, ConvertsEveryEncodedLengthAndSurrogatePairs) {
    EXPECT_EQ(utf8_to_utf16(""), u"");
    EXPECT_EQ(utf8_to_utf16("A\xC3\xAB\xE2\x80\xA6\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"),
              u"A\u00EB\u2026\U0001F600\U0010FFFF");
    EXPECT_EQ(utf8_to_utf16(std::string_view("a\0b", 3)), std::u16string(u"a\0b", 3));
}

TEST(Utf16, ReplacesIllFormedInputOncePerMaximalSubpart) {
    struct Case {
        std::string_view in;
        std::u16string_view out;
    };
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

}  // namespace
}  // namespace tamri
