// The command bridge from pages to the shell. A page posts one JSON message
// per command through the web view's script message handler; the shell
// answers with one JSON reply. Messages are untrusted input: whatever they
// hold, the answer is a reply, never a crash or an exception.
//
//   message: {"cmd": "<area>.<command>", "args": {...}}   (args may be left out)
//   reply:   {"ok": <value>}  or  {"error": "<text>"}
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "config/permissions.h"

namespace tamri {

class App;

// Larger messages are refused unread.
inline constexpr std::size_t kMaxPageMessageBytes = 64 * 1024;

// Own exactly when the address is one of our pages as the shell serves it.
PageKind page_kind(std::string_view page_url);

// Decodes `message`, checks the command against the permission set for the
// sending window's label and the kind of `page_url`, and runs it. UI thread
// only (window queries read the window).
std::string handle_page_message(App& app, std::string_view window_label, std::string_view page_url,
                                std::string_view message);

}  // namespace tamri
