/*
 * Checks the ordering of four-part runtime versions and the decision whether a runtime is too old.
 * A version that cannot be read gives no order at all, and the second test expects such a runtime
 * not to be reported as too old. Text after a space, such as a channel name, leaves the order
 * unchanged.
 */
#include "platform/portable/runtime_version.h"

#include <gtest/gtest.h>

#include <optional>

namespace tamri {
namespace {

TEST(RuntimeVersion, ComparesPartByPartAsNumbers) {
    struct Case {
        const char* a;
        const char* b;
        std::optional<int> expected;
    };
    const Case cases[] = {
        {"131.0.2903.40", "131.0.2903.40", 0},
        {"131.0.2903.39", "131.0.2903.40", -1},
        {"131.0.2903.100", "131.0.2903.40", 1},  // numbers, not text
        {"99.0.1150.30", "131.0.2903.40", -1},
        {"132.0.0.0", "131.0.2903.40", 1},
        {"131.1.0.0", "131.0.2903.40", 1},
        {"131.0.2903.40 beta", "131.0.2903.40", 0},
        {"133.0.3065.4 canary", "131.0.2903.40", 1},
        {"", "131.0.2903.40", std::nullopt},
        {"131.0.2903", "131.0.2903.40", std::nullopt},
        {"131.0.2903.40.1", "131.0.2903.40", std::nullopt},
        {"131..2903.40", "131.0.2903.40", std::nullopt},
        {"131.0.2903.x", "131.0.2903.40", std::nullopt},
        {"131.0.2903.40", "", std::nullopt},
    };
    for (const Case& c : cases) {
        auto order = compare_runtime_versions(c.a, c.b);
        // Both must agree on having a value before the block below may dereference c.expected.
        ASSERT_EQ(order.has_value(), c.expected.has_value()) << c.a << " vs " << c.b;
        if (order) {
            // Reduces the result to its sign, so the comparison may return any negative or
            // positive number.
            EXPECT_EQ(*order < 0 ? -1 : *order > 0 ? 1 : 0, *c.expected) << c.a << " vs " << c.b;
        }
    }
}

TEST(RuntimeVersion, OnlyAReadableOlderVersionIsTooOld) {
    EXPECT_TRUE(runtime_too_old("120.0.2210.55", "131.0.2903.40"));
    EXPECT_TRUE(runtime_too_old("131.0.2903.39 beta", "131.0.2903.40"));
    EXPECT_FALSE(runtime_too_old("131.0.2903.40", "131.0.2903.40"));
    EXPECT_FALSE(runtime_too_old("143.0.3650.80", "131.0.2903.40"));
    EXPECT_FALSE(runtime_too_old("not a version", "131.0.2903.40"));
}

}  // namespace
}  // namespace tamri
