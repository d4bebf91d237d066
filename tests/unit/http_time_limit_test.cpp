#include "base/http_time_limit.h"

#include <gtest/gtest.h>

#include <limits>

namespace tamri {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(HttpTimeLimit, GrowsWithTheAnnouncedLengthElseWithWhatArrived) {
    constexpr auto kHuge = std::numeric_limits<std::uint64_t>::max();
    struct Case {
        HttpTimeLimit limit;
        std::optional<std::uint64_t> announced;
        std::uint64_t received;
        milliseconds expected;
    };
    const Case cases[] = {
        {{seconds(0), 1024}, 1u << 30, 0, milliseconds(0)},  // no limit at all
        {{seconds(60), 0}, 1u << 30, 5, seconds(60)},        // a fixed limit
        {{seconds(60), 1024}, 10 * 1024 + 1023, 0, seconds(70)},
        // The announced length counts, not what has arrived of it.
        {{seconds(60), 1024}, 2048, 1u << 20, seconds(62)},
        {{seconds(60), 1024}, std::nullopt, 3 * 1024, seconds(63)},
        {{milliseconds(1500), 1000}, std::nullopt, 999, milliseconds(1500)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(time_limit_for(c.limit, c.announced, c.received), c.expected)
            << c.limit.base.count() << " ms, " << c.limit.bytes_per_extra_second << " B/s";
    }
    // An absurd length gives a long limit, never one that wrapped round.
    EXPECT_GT(time_limit_for({seconds(60), 1}, kHuge, 0), seconds(60) * 1000000);
}

TEST(HttpTimeLimit, NeverGrowsPastItsMostWhateverTheServerAnnounces) {
    constexpr auto kHuge = std::numeric_limits<std::uint64_t>::max();
    const HttpTimeLimit limit{seconds(60), 1024, seconds(600)};
    struct Case {
        std::optional<std::uint64_t> announced;
        std::uint64_t received;
        milliseconds expected;
    };
    const Case cases[] = {
        {100 * 1024, 0, seconds(160)},                         // below the bound: as it grows
        {540 * 1024, 0, seconds(600)},                         // exactly at it
        {541 * 1024, 0, seconds(600)},                         // just past it
        {std::uint64_t{1} << 40, 0, seconds(600)},             // a terabyte announced
        {kHuge, 0, seconds(600)},                              // the largest length there is
        {std::nullopt, std::uint64_t{1} << 40, seconds(600)},  // no length, much arrived
    };
    for (const Case& c : cases) {
        EXPECT_EQ(time_limit_for(limit, c.announced, c.received), c.expected)
            << (c.announced ? std::to_string(*c.announced) : "no length") << ", " << c.received;
    }
    // A fixed limit above its bound is bounded too; a bound of 0 bounds nothing.
    EXPECT_EQ(time_limit_for({seconds(90), 0, seconds(30)}, 5, 5), seconds(30));
    EXPECT_EQ(time_limit_for({seconds(60), 1, milliseconds(0)}, 1000, 0), seconds(1060));
}

}  // namespace
}  // namespace tamri
