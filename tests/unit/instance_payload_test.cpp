/*
 * Pins the bytes that carry a working directory and arguments from one process to another.
 * encode_hand_off() builds the payload and encode_hand_off_frame() puts an 8-byte header with form
 * and length before it. On the other side HandOffFrameReader gathers the frame from pieces of any
 * size, and decode_hand_off() turns its form and data back into a HandOff.
 */
#include "platform/portable/instance_payload.h"

#include <gtest/gtest.h>

#include "platform/portable/instance_frame.h"

namespace tamri {
namespace {

using namespace std::string_literals;

}  // namespace

// GoogleTest finds this through the namespace of HandOff, so it must stand outside the unnamed
// namespace, which is closed and reopened around it.
void PrintTo(const HandOff& h, std::ostream* os) {
    *os << "cwd " << ::testing::PrintToString(h.cwd) << " args "
        << ::testing::PrintToString(h.args);
}

namespace {

TEST(InstancePayload, EncodesDirectoryThenZeroBeforeEachArgument) {
    struct Case {
        std::string cwd;
        std::vector<std::string> args;
        std::string data;
    };
    // The s suffix keeps the zero bytes, where a plain literal would end at the first. No
    // arguments means no zero at all, so "/" differs from "/" with one empty argument.
    const Case cases[] = {
        {"/home/u", {"/opt/lumeno", "--minimized"}, "/home/u\0/opt/lumeno\0--minimized"s},
        {"", {"/opt/lumeno"}, "\0/opt/lumeno"s},  // unreadable directory
        {"/", {}, "/"},
        {"/a|b", {"x", "", "y"}, "/a|b\0x\0\0y"s},  // empty argument kept
    };
    for (const Case& c : cases) {
        EXPECT_EQ(encode_hand_off(c.cwd, c.args), c.data);
        EXPECT_EQ(decode_hand_off(kHandOffForm, c.data), (HandOff{c.args, c.cwd}))
            << "round trip of " << c.data;
    }
    // Ill-formed text is repaired before it leaves.
    EXPECT_EQ(encode_hand_off("/h\xFF", {"\xC3", "ok"}), "/h\xEF\xBF\xBD\0\xEF\xBF\xBD\0ok"s);
}

TEST(InstancePayload, DecodesBothFormsAndIgnoresOthers) {
    struct Case {
        std::uint32_t form;
        std::string data;
        std::optional<HandOff> out;
    };
    // Form 1543 splits at zero bytes and keeps "|" as text. Form 1542 splits at "|" and ends at
    // the first zero, so "/w|a\0|ignored" yields one argument and a leading zero yields nothing.
    // Ill-formed UTF-8 becomes U+FFFD in both.
    const Case cases[] = {
        {1543, "", HandOff{{}, ""}},
        {1543, "/w", HandOff{{}, "/w"}},
        {1543, "/w\0"s, HandOff{{""}, "/w"}},
        {1543, "/w\0a|b\0c"s, HandOff{{"a|b", "c"}, "/w"}},
        {1543, "/w\0\xE2\x82"s, HandOff{{"\xEF\xBF\xBD"}, "/w"}},
        {1542, "/w|a|b", HandOff{{"a", "b"}, "/w"}},
        {1542, "/w|a\0|ignored"s, HandOff{{"a"}, "/w"}},
        {1542, "\0/w|a"s, HandOff{{}, ""}},
        {1542, "", HandOff{{}, ""}},
        {1542, "||", HandOff{{"", ""}, ""}},
        {1542, "/\xFF|x", HandOff{{"x"}, "/\xEF\xBF\xBD"}},
        {0, "/w\0a"s, std::nullopt},
        {1544, "/w\0a"s, std::nullopt},
        {0xFFFFFFFF, "", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decode_hand_off(c.form, c.data), c.out) << c.form << " " << c.data;
    }
}

TEST(HandOffFrame, EncodesLittleEndianHeader) {
    // 1543 is 0x0607, so its low byte 07 comes first; the length 2 follows in the same order.
    EXPECT_EQ(encode_hand_off_frame(1543, "ab"), "\x07\x06\0\0\x02\0\0\0ab"s);
    EXPECT_EQ(encode_hand_off_answer(), "\x01\0\0\0"s);
}

TEST(HandOffFrame, ReadsAFrameInAnyPiecesAndStopsAtItsEnd) {
    const std::string frame = encode_hand_off_frame(1542, "/w|a") + "trailing";
    // Trying each piece size splits the header and the data at different places, down to single
    // bytes.
    for (std::size_t piece = 1; piece <= frame.size(); ++piece) {
        HandOffFrameReader reader;
        std::size_t pos = 0;
        while (reader.state() == HandOffFrameReader::State::incomplete && pos < frame.size()) {
            // A caller may use missing() as its next read size, so zero before completion would
            // stall it.
            std::size_t want = reader.missing();
            ASSERT_GT(want, 0u);
            pos += reader.feed(std::string_view(frame).substr(pos, piece));
        }
        ASSERT_EQ(reader.state(), HandOffFrameReader::State::complete) << piece;
        // "trailing" is 8 bytes long, and the reader must leave them unconsumed.
        EXPECT_EQ(pos, frame.size() - 8) << piece;
        EXPECT_EQ(reader.form(), 1542u);
        EXPECT_EQ(reader.data(), "/w|a");
        EXPECT_EQ(reader.missing(), 0u);
        EXPECT_EQ(reader.feed("more"), 0u);
    }
}

TEST(HandOffFrame, EmptyDataCompletesWithTheHeader) {
    HandOffFrameReader reader;
    EXPECT_EQ(reader.feed(encode_hand_off_frame(7, "")), 8u);
    EXPECT_EQ(reader.state(), HandOffFrameReader::State::complete);
    EXPECT_EQ(reader.form(), 7u);
}

TEST(HandOffFrame, RefusesLengthsAboveTheCapBeforeReadingData) {
    struct Case {
        std::uint32_t length;
        HandOffFrameReader::State state;
    };
    const Case cases[] = {
        {kMaxHandOffData, HandOffFrameReader::State::incomplete},
        {kMaxHandOffData + 1, HandOffFrameReader::State::too_large},
        {0xFFFFFFFF, HandOffFrameReader::State::too_large},
    };
    for (const Case& c : cases) {
        // Patching the length bytes, low byte first, tests huge lengths without building the data.
        std::string header = encode_hand_off_frame(1543, "");
        header[4] = static_cast<char>(c.length & 0xFF);
        header[5] = static_cast<char>((c.length >> 8) & 0xFF);
        header[6] = static_cast<char>((c.length >> 16) & 0xFF);
        header[7] = static_cast<char>(c.length >> 24);
        HandOffFrameReader reader;
        // A refused length consumes the 8 header bytes alone; an accepted one also takes "xyz",
        // making 11.
        EXPECT_EQ(reader.feed(header + "xyz"),
                  c.state == HandOffFrameReader::State::too_large ? 8u : 11u);
        EXPECT_EQ(reader.state(), c.state) << c.length;
    }
}

}  // namespace
}  // namespace tamri
