/*
 * Pins parse_json_strict(): it yields the value a plain parser would, plus a list of repeated
 * keys, and refuses deep nesting or malformed text with a printable error. Duplicates are not
 * errors; callers find them in duplicate_keys.
 */
#include "base/json_strict.h"

#include <gtest/gtest.h>

namespace tamri {
namespace {

TEST(JsonStrict, ReportsEveryRepeatedKeyWithItsPlaceAndKeepsTheLastValue) {
    auto doc = parse_json_strict(R"({"a":1,"b":{"c":[{"d":1,"d":2}],"c":3},"a":4})");
    ASSERT_TRUE(doc) << doc.error().text;
    EXPECT_EQ(doc->value["a"], 4);
    EXPECT_EQ(doc->value["b"]["c"], 3);
    // Repeats are listed as they are met, so the inner "d" comes before "c" and the outer "a". The
    // path names the enclosing object, with array positions as text, and is empty at the top
    // level.
    ASSERT_EQ(doc->duplicate_keys.size(), 3u);
    EXPECT_EQ(doc->duplicate_keys[0].path, (std::vector<std::string>{"b", "c", "0"}));
    EXPECT_EQ(doc->duplicate_keys[0].key, "d");
    EXPECT_EQ(doc->duplicate_keys[1].path, (std::vector<std::string>{"b"}));
    EXPECT_EQ(doc->duplicate_keys[1].key, "c");
    EXPECT_TRUE(doc->duplicate_keys[2].path.empty());
    EXPECT_EQ(doc->duplicate_keys[2].key, "a");
}

TEST(JsonStrict, BuildsTheSameValueAsAPlainParser) {
    // The last number is 2^64 - 1, which a double could not hold exactly.
    const char* text = R"([1,-2,3.5,"x\u00e9",true,false,null,{"k":[[],{}]},18446744073709551615])";
    auto doc = parse_json_strict(text);
    ASSERT_TRUE(doc) << doc.error().text;
    EXPECT_EQ(doc->value, nlohmann::json::parse(text));
    EXPECT_TRUE(doc->duplicate_keys.empty());
}

TEST(JsonStrict, BoundsNesting) {
    std::string ok = std::string(64, '[') + std::string(64, ']');
    EXPECT_TRUE(parse_json_strict(ok));
    std::string deep = std::string(65, '[') + std::string(65, ']');
    auto r = parse_json_strict(deep);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, "JSON nesting is deeper than 64 levels");
    // Far deeper input stops at the bound instead of exhausting the stack.
    std::string hostile(1000000, '{');
    EXPECT_FALSE(parse_json_strict(hostile));
    // The second argument replaces the default bound of 64.
    EXPECT_FALSE(parse_json_strict(std::string(1000000, '['), 3));
}

TEST(JsonStrict, RefusesWhatIsNotOneJsonValueWithPrintableText) {
    // The explicit length 8 keeps the zero byte after the 7-character object, which must count as
    // trailing input.
    for (std::string text :
         {std::string(""), std::string("{"), std::string("{\"a\":1"), std::string("{\"a\":1}x"),
          std::string("<html>"), std::string("\"\xff\xfe\""), std::string("\"a\x01\""),
          std::string("[1,]"), std::string("1e999"), std::string("// c\n1"),
          std::string("{\"a\":1}\0", 8)}) {
        auto r = parse_json_strict(text);
        ASSERT_FALSE(r) << text;
        // Some inputs hold control or non-ASCII bytes, and a message quoting them raw would fail
        // here.
        for (unsigned char c : r.error().text) {
            EXPECT_TRUE(c >= 0x20 && c < 0x7f) << r.error().text;
        }
    }
    EXPECT_EQ(parse_json_strict("<html>").error().text,
              "parse error at line 1, column 1: syntax error while parsing value - invalid "
              "literal; last read: '<'");
}

}  // namespace
}  // namespace tamri
