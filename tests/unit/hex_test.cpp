/*
 * Pins to_hex(): two lower-case digits per byte in input order, and nothing for no bytes.
 */
#include "base/hex.h"

#include <gtest/gtest.h>

#include <array>

namespace tamri {
namespace {

TEST(Hex, WritesLowerCaseHighHalfFirstKeepingLeadingZeros) {
    std::array<std::uint8_t, 4> bytes{0x00, 0x0f, 0xa0, 0xff};
    EXPECT_EQ(to_hex(bytes), "000fa0ff");
    EXPECT_EQ(to_hex({}), "");
}

}  // namespace
}  // namespace tamri
