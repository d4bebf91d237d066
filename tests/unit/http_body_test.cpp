#include "base/http_body.h"

#include <gtest/gtest.h>

namespace tamri {
namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;

// A package read into a buffer that has to grow is held twice while it
// moves: the whole announced length must be there from the start, whatever
// its size, up to the cap that bounds what a lying server can claim.
TEST(HttpBody, ReservesTheAnnouncedLengthWithinTheLimits) {
    struct Case {
        std::optional<std::uint64_t> announced;
        std::size_t max_body;
        std::uint64_t at_least;
        std::uint64_t below;
    };
    const Case cases[] = {
        {300 * kMiB, 0, 300 * kMiB, 301 * kMiB},                    // a large package
        {4096 * kMiB, 0, kMaxBodyReserve, kMaxBodyReserve + kMiB},  // a claim past the cap
        {300 * kMiB, 16 * kMiB, 16 * kMiB, 17 * kMiB},  // a manifest's limit bounds it too
        {1000, 16 * kMiB, 1000, kMiB},
        {std::nullopt, 0, 0, 100},  // no Content-Length: nothing to go by
        {0, 0, 0, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.announced ? std::to_string(*c.announced) : "none");
        std::string body;
        reserve_body(body, c.announced, c.max_body);
        EXPECT_GE(body.capacity(), c.at_least);
        EXPECT_LT(body.capacity(), c.below);
        EXPECT_TRUE(body.empty());
    }
}

}  // namespace
}  // namespace tamri
