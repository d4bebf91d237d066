/*
 * Draws two 32-byte blocks and one access token from the system's random source and checks that
 * the blocks differ and the token is 48 lowercase hex digits.
 */
#include "platform/random.h"

#include <gtest/gtest.h>

#include <array>

#include "engine/engine_launch.h"

namespace tamri {
namespace {

TEST(RandomWin, FillsFreshBytesAndMakesTokens) {
    std::array<std::uint8_t, 32> a{}, b{};
    ASSERT_TRUE(system_random().fill(a));
    ASSERT_TRUE(system_random().fill(b));
    // Equal blocks would come by chance once in 2^256 runs.
    EXPECT_NE(a, b);
    EXPECT_NE(a, decltype(a){});
    EXPECT_TRUE(system_random().fill({}));
    auto token = make_access_token(system_random());
    ASSERT_TRUE(token);
    EXPECT_EQ(token->size(), 48u);
    EXPECT_EQ(token->find_first_not_of("0123456789abcdef"), std::string::npos);
}

}  // namespace
}  // namespace tamri
