/*
 * Checks the date-time parser against a JSON conformance suite and against hand-picked strings.
 * The suite settles only whether a text is accepted; the other tests look at the parsed fields,
 * the calendar limits and the error text. Parsing gives either a value or an error, so the result
 * is tested before one of them is read.
 */
#include "base/rfc3339.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

namespace tamri {
namespace {

TEST(Rfc3339, AgreesWithTheDateTimeConformanceSuite) {
    std::ifstream in(std::string(TAMRI_TESTDATA_DIR) + "/rfc3339/date-time.json");
    ASSERT_TRUE(in);
    auto suite = nlohmann::json::parse(in);
    int checked = 0;
    for (const auto& group : suite) {
        for (const auto& test : group["tests"]) {
            if (!test["data"].is_string()) continue;  // about non-strings, not dates
            std::string text = test["data"];
            bool valid = test["valid"];
            auto parsed = parse_rfc3339(text);
            EXPECT_EQ(parsed.has_value(), valid) << test["description"] << ": " << text;
            ++checked;
        }
    }
    // Without a lower bound, a suite with empty groups would pass with nothing compared.
    EXPECT_GT(checked, 20);
}

TEST(Rfc3339, ReadsEveryPartAndKeepsTheText) {
    auto t = parse_rfc3339("1990-12-31T15:59:60.123-08:00");
    ASSERT_TRUE(t) << t.error().text;
    EXPECT_EQ(t->year, 1990);
    EXPECT_EQ(t->month, 12);
    EXPECT_EQ(t->day, 31);
    EXPECT_EQ(t->hour, 15);
    EXPECT_EQ(t->minute, 59);
    EXPECT_EQ(t->second, 60);
    EXPECT_EQ(t->fraction, "123");
    // West of UTC is negative: -08:00 is -(8 * 60) = -480. The second 60 fits a leap second, as
    // 15:59:60 here is 23:59:60 in UTC.
    EXPECT_EQ(t->offset_minutes, -480);
    EXPECT_EQ(t->text, "1990-12-31T15:59:60.123-08:00");
}

TEST(Rfc3339, KnowsLeapYearsAndRefusesNearMisses) {
    EXPECT_TRUE(parse_rfc3339("2024-02-29T00:00:00Z"));
    // 2000 is a leap year because 400 divides it; 1900 below is not, as 100 divides it and 400
    // does not.
    EXPECT_TRUE(parse_rfc3339("2000-02-29T00:00:00Z"));
    for (const char* text : {"2023-02-29T00:00:00Z", "1900-02-29T00:00:00Z", "2024-04-31T00:00:00Z",
                             "2024-00-10T00:00:00Z", "2024-13-10T00:00:00Z", "2024-01-00T00:00:00Z",
                             "2024-01-01 00:00:00Z", "2024-01-01T00:00:00", "2024-01-01T00:00:00.Z",
                             "2024-01-01T00:00:00+0100", "2024-01-01T00:00:00+24:00", ""}) {
        auto parsed = parse_rfc3339(text);
        EXPECT_FALSE(parsed) << text;
        if (!parsed) {
            EXPECT_FALSE(parsed.error().text.empty());
        }
    }
}

}  // namespace
}  // namespace tamri
