/*
 * Checks parsing, writing and ordering of semantic versions, partly from JSON lists and partly
 * from literals. Two orderings are kept apart: semver_precedence ignores build metadata, while
 * compare_versions falls back on it when precedence ties. The ordering tests build their versions
 * with v(), which reports a text that fails to parse and carries on with a default version.
 */
#include "base/semver.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

namespace tamri {
namespace {

nlohmann::json load(const std::string& name) {
    std::ifstream in(std::string(TAMRI_TESTDATA_DIR) + "/semver/" + name);
    EXPECT_TRUE(in) << name;
    return nlohmann::json::parse(in);
}

SemVer v(const std::string& text) {
    auto parsed = parse_semver(text);
    // The streamed part is evaluated only when the check fails, so error() is not called on a
    // version that parsed.
    EXPECT_TRUE(parsed) << text << ": " << parsed.error().text;
    return parsed.value_or(SemVer{});
}

TEST(SemVer, AcceptsEveryValidVersionAndWritesItBackUnchanged) {
    for (const auto& item : load("valid.json")) {
        std::string text = item.get<std::string>();
        auto parsed = parse_semver(text);
        ASSERT_TRUE(parsed) << text << ": " << parsed.error().text;
        EXPECT_EQ(parsed->to_string(), text);
    }
}

TEST(SemVer, RefusesEveryInvalidVersionWithAMessage) {
    for (const auto& item : load("invalid.json")) {
        std::string text = item.get<std::string>();
        auto parsed = parse_semver(text);
        ASSERT_FALSE(parsed) << text;
        EXPECT_FALSE(parsed.error().text.empty());
    }
}

TEST(SemVer, RefusesWhatTheProductMustNotReadAsAVersion) {
    for (const char* text : {"", "v1.2.3", " 1.2.3", "1.2.3 ", "1.2", "1.2.3-", "1.2.3+",
                             "1.2.3-a+", "1.2.3\n", "1.2.3-\xc3\xa9", "1..3", "1.2.-3", "-1.2.3"}) {
        EXPECT_FALSE(parse_semver(text)) << text;
    }
}

TEST(SemVer, ErrorTextsNameThePartAndKeepControlBytesOut) {
    EXPECT_EQ(parse_semver("1.2").error().text,
              "unexpected end of input after minor version number, expected '.'");
    EXPECT_EQ(parse_semver("01.2.3").error().text, "invalid leading zero in major version number");
    EXPECT_EQ(parse_semver("1.2.3-01").error().text,
              "invalid leading zero in pre-release identifier");
    // The message spells the byte out as 0x01 and does not contain the raw control byte.
    EXPECT_EQ(parse_semver(std::string("1.2.3\x01", 6)).error().text,
              "unexpected character byte 0x01 after patch version number");
}

TEST(SemVer, KeepsNumbersBeyondSixtyFourBitsExact) {
    SemVer big = v("99999999999999999999999.999999999999999999.99999999999999999");
    SemVer bigger = v("100000000000000000000000.0.0");
    // A comparison as text would rank the nines higher, and both major numbers exceed what 64 bits
    // can hold.
    EXPECT_LT(compare_versions(big, bigger), 0);
    // This is 2^64 against 2^64 - 1: wrapping at 64 bits would reverse the order, and saturating
    // would make the two equal.
    EXPECT_GT(compare_versions(v("18446744073709551616.0.0"), v("18446744073709551615.0.0")), 0);
}

TEST(SemVer, PrecedenceFollowsSemVer) {
    for (const auto& pair : load("precedence.json")) {
        SemVer lower = v(pair[0]);
        SemVer higher = v(pair[1]);
        EXPECT_LT(semver_precedence(lower, higher), 0) << pair.dump();
        EXPECT_GT(semver_precedence(higher, lower), 0) << pair.dump();
        EXPECT_LT(compare_versions(lower, higher), 0) << pair.dump();
        EXPECT_EQ(compare_versions(lower, lower), 0) << pair.dump();
    }
}

TEST(SemVer, BuildMetadataDecidesOnlyBetweenOtherwiseEqualVersions) {
    // Held in a variable because the loop walks a member of it; before C++23 a temporary in its
    // place would be destroyed before the first pass.
    const nlohmann::json order = load("build_order.json");
    for (const auto& pair : order["pairs"]) {
        SemVer lower = v(pair[0]);
        SemVer higher = v(pair[1]);
        EXPECT_EQ(semver_precedence(lower, higher), 0) << pair.dump();
        EXPECT_LT(compare_versions(lower, higher), 0) << pair.dump();
        EXPECT_GT(compare_versions(higher, lower), 0) << pair.dump();
    }
    // Build metadata never outranks precedence, and numbers compare by value.
    EXPECT_LT(compare_versions(v("1.0.0-rc.1+zzz"), v("1.0.0")), 0);
    EXPECT_LT(compare_versions(v("1.0.0+999"), v("1.0.1")), 0);
    // Build identifiers may have leading zeros, so two different texts can compare equal.
    EXPECT_EQ(compare_versions(v("1.0.0+001"), v("1.0.0+1")), 0);
}

}  // namespace
}  // namespace tamri
