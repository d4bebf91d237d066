/*
 * Checks the text framing between a page and the shell. An incoming message is split into a
 * decimal number and the text behind the first colon, and the reply and the receipt are JSON
 * objects that carry such a number back. The functions are called directly with strings, so no
 * window or bridge is needed.
 */
#include "platform/portable/page_envelope.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace tamri {
namespace {

TEST(PageEnvelope, OpensNumberedMessagesAndNothingElse) {
    struct Case {
        std::string posted;
        // Empty means the posted text must not open at all; the message beside it is then not
        // compared.
        std::optional<std::uint64_t> id;
        std::string message;
    };
    const Case cases[] = {
        {R"(1:{"cmd":"app.name"})", 1, R"({"cmd":"app.name"})"},
        {"42:", 42, ""},      // an empty message is the bridge's to refuse
        {"7:a:b", 7, "a:b"},  // only the first colon separates
        {"999999999999999:x", 999999999999999ull, "x"},  // 15 digits
        {"0001:x", 1, "x"},
        {"1000000000000000:x", std::nullopt, ""},  // 16 digits
        {":x", std::nullopt, ""},
        {"x", std::nullopt, ""},
        {"", std::nullopt, ""},
        {"-1:x", std::nullopt, ""},
        {"1 :x", std::nullopt, ""},
        {" 1:x", std::nullopt, ""},
        {"0x1:x", std::nullopt, ""},
        {R"({"cmd":"app.name"})", std::nullopt, ""},  // a bare message has no number
    };
    for (const Case& c : cases) {
        auto opened = open_page_envelope(c.posted);
        // Stops the test on a mismatch, so *c.id below is read only when it holds a number.
        ASSERT_EQ(opened.has_value(), c.id.has_value()) << c.posted;
        if (!opened) continue;
        EXPECT_EQ(opened->id, *c.id) << c.posted;
        EXPECT_EQ(opened->message, c.message) << c.posted;
    }
}

TEST(PageEnvelope, ReplyCarriesTheNumberAndTheReplyTextUnchanged) {
    const std::string replies[] = {
        R"({"ok":"Lumeno AI"})",
        R"({"error":"command window.set_title is not allowed for this page"})",
        "quote \" backslash \\ newline \n nul " + std::string(1, '\0') + " end",
        "\xd0\x9b\xd1\x83\xd0\xbc\xd0\xb5\xd0\xbd\xd0\xbe",  // UTF-8 text
    };
    // The reply is itself JSON text but must come back as a string, not as a nested object, so
    // quotes, newlines and the NUL have to survive escaping and parsing.
    for (const std::string& reply : replies) {
        auto body = nlohmann::json::parse(page_reply_envelope(123456789012345ull, reply));
        EXPECT_EQ(body.size(), 2u);
        EXPECT_EQ(body.at("tamri_reply").get<std::uint64_t>(), 123456789012345ull);
        EXPECT_EQ(body.at("reply").get<std::string>(), reply);
    }
    // Bytes that are not UTF-8 still make a reply the page can read.
    auto body = nlohmann::json::parse(page_reply_envelope(1,
                                                          "a\xff"
                                                          "b"));
    // The lone byte FF becomes U+FFFD, the bytes EF BF BD. The literal is split because b is a hex
    // digit and would join the escape.
    EXPECT_EQ(body.at("reply").get<std::string>(),
              "a\xef\xbf\xbd"
              "b");
}

TEST(PageEnvelope, ReceiptCarriesTheNumberAlone) {
    // The second number has 15 digits, the longest length accepted above.
    for (std::uint64_t id : {1ull, 123456789012345ull}) {
        auto body = nlohmann::json::parse(page_receipt_envelope(id));
        EXPECT_EQ(body.size(), 1u);
        EXPECT_EQ(body.at("tamri_received").get<std::uint64_t>(), id);
    }
}

}  // namespace
}  // namespace tamri
