#include "engine/restart_policy.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace tamri {
namespace {

using namespace std::chrono_literals;
using Wait = std::optional<std::chrono::milliseconds>;
constexpr Wait kStop = std::nullopt;

TEST(RestartPolicy, BacksOffAndStopsAtTheThirdEndWithinTenMinutes) {
    struct Case {
        const char* name;
        std::vector<std::chrono::seconds> ends;  // since the first start
        std::vector<Wait> expected;
    };
    const Case cases[] = {
        {"three quick ends", {2s, 5s, 12s}, {1000ms, 5000ms, kStop}},
        {"the third just inside ten minutes", {0s, 300s, 599s}, {1000ms, 5000ms, kStop}},
        // Ten minutes apart nothing adds up: a long-running engine that
        // ends now and then is always restarted at once.
        {"each ten minutes after the last",
         {0s, 600s, 1200s, 1800s},
         {1000ms, 1000ms, 1000ms, 1000ms}},
        // A run of ends closer than ten minutes waits longer each time even
        // though only two of them ever fall within ten minutes.
        {"a run of ends six minutes apart",
         {0s, 360s, 720s, 1080s},
         {1000ms, 5000ms, 30000ms, 30000ms}},
        {"a quiet spell starts the back-off over",
         {0s, 360s, 1200s, 1210s},
         {1000ms, 5000ms, 1000ms, 5000ms}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RestartPolicy policy;
        const RestartPolicy::Clock::time_point start{};
        std::vector<Wait> got;
        for (auto at : c.ends) got.push_back(policy.on_unexpected_end(start + at));
        EXPECT_EQ(got, c.expected);
    }
}

TEST(RestartPolicy, ARestartTheUserAskedForStartsAFullBudget) {
    RestartPolicy policy;
    const RestartPolicy::Clock::time_point t{};
    EXPECT_EQ(policy.on_unexpected_end(t + 1s), Wait(1000ms));
    EXPECT_EQ(policy.on_unexpected_end(t + 3s), Wait(5000ms));
    EXPECT_EQ(policy.on_unexpected_end(t + 9s), kStop);
    EXPECT_EQ(policy.on_unexpected_end(t + 10s), kStop);  // stays stopped until asked
    policy.reset();
    EXPECT_EQ(policy.on_unexpected_end(t + 11s), Wait(1000ms));
    EXPECT_EQ(policy.on_unexpected_end(t + 12s), Wait(5000ms));
    EXPECT_EQ(policy.on_unexpected_end(t + 13s), kStop);
}

}  // namespace
}  // namespace tamri
