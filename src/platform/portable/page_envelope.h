// The command bridge's messages over a web view whose pages post plain
// messages and get plain messages back, with no reply channel of their own
// (chrome.webview). The page numbers each message, and the reply carries that
// number back so the page can settle the right promise:
//
//   page -> shell:  "<id>:<message>"   id: 1 to 15 decimal digits
//   shell -> page:  {"tamri_received": <id>}   (JSON) at once, then
//                   {"tamri_reply": <id>, "reply": "<reply text>"}   (JSON)
//
// The receipt tells the page its message was heard: what the web view does
// not deliver (a frame it does not report) the page settles by itself.
//
// The message itself is what page_bridge.h describes; it travels untouched,
// so nothing in it is decoded twice.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tamri {

struct PageEnvelope {
    std::uint64_t id = 0;
    std::string_view message;  // a view into the posted text
};

// nullopt when the text is not an envelope: it then gets no reply, since
// there is no number to send one to.
std::optional<PageEnvelope> open_page_envelope(std::string_view posted);

// The JSON text to post back to the page for message `id`.
std::string page_reply_envelope(std::uint64_t id, std::string_view reply);
// The JSON text that tells the page message `id` has arrived.
std::string page_receipt_envelope(std::uint64_t id);

}  // namespace tamri
