/*
 * Checks base64_encode and base64_decode against fixed pairs, against random bytes of each length
 * from 0 to 199, and against texts the decoder must refuse. A refused decode carries its reason in
 * error().text, and the refusal table pins that wording together with the offset it names.
 */
#include "base/base64.h"

#include <gtest/gtest.h>

#include <random>

#include "fakes/scratch_folder.h"

namespace tamri {
namespace {

using testing::bytes_of;

TEST(Base64, EncodesAndDecodesTheStandardVectors) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\xff\xfe\xfd", "//79"},
        {"\xfb\xef", "++8="},
    };
    for (auto [plain, encoded] : cases) {
        EXPECT_EQ(base64_encode(bytes_of(plain)), encoded);
        auto decoded = base64_decode(encoded);
        // Stops the test here on a refusal, since the next line dereferences the result.
        ASSERT_TRUE(decoded) << encoded << ": " << decoded.error().text;
        EXPECT_EQ(*decoded, bytes_of(plain)) << encoded;
    }
}

TEST(Base64, RoundTripsEveryLengthAndByte) {
    // The fixed seed gives the same bytes on each run, so a failing length can be reproduced.
    std::mt19937 gen(7);
    for (std::size_t n = 0; n < 200; ++n) {
        std::vector<std::uint8_t> bytes(n);
        for (auto& b : bytes) b = static_cast<std::uint8_t>(gen());
        auto decoded = base64_decode(base64_encode(bytes));
        ASSERT_TRUE(decoded);
        EXPECT_EQ(*decoded, bytes);
    }
}

TEST(Base64, RefusesEverythingButTheOneCanonicalText) {
    // "Zm9v\n" is refused for its length 5, not for the newline, so the length is checked before
    // the bytes. In "Zh==", h is 33 (100001), and one decoded byte leaves its low four bits, 0001,
    // unused. In "Zm9=", 9 is 61 (111101), which leaves 01. Both must be zero, or several texts
    // would decode to the same bytes.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"Zg=", "invalid base64: the length 3 is not a multiple of 4"},
        {"Zg", "invalid base64: the length 2 is not a multiple of 4"},
        {"Zm9v\n", "invalid base64: the length 5 is not a multiple of 4"},
        {"Zm 9", "invalid base64: unexpected byte 0x20 at offset 2"},
        {"Zm9v\nZg=", "invalid base64: unexpected byte 0x0A at offset 4"},
        {"Zm-v", "invalid base64: unexpected '-' at offset 2"},
        {"Zm_v", "invalid base64: unexpected '_' at offset 2"},
        {"Zg==Zg==", "invalid base64: unexpected '=' at offset 2"},
        {"====", "invalid base64: unexpected '=' at offset 0"},
        {"Z===", "invalid base64: unexpected '=' at offset 1"},
        {"Zh==", "invalid base64: the last symbol at offset 1 has non-zero unused bits"},
        {"Zm9=", "invalid base64: the last symbol at offset 2 has non-zero unused bits"},
        {std::string_view("Zm\0v", 4), "invalid base64: unexpected byte 0x00 at offset 2"},
        {"Zm\xc3\xa9", "invalid base64: unexpected byte 0xC3 at offset 2"},
    };
    for (auto [text, message] : cases) {
        auto decoded = base64_decode(text);
        ASSERT_FALSE(decoded) << text;
        EXPECT_EQ(decoded.error().text, message);
    }
}

}  // namespace
}  // namespace tamri
