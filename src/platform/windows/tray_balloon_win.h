// The tray icon's balloon for a page's notifications, beside the shell's own
// notices: one balloon shows at a time (a toast where the system turns
// balloons into toasts), and what the user does with a page's balloon comes
// back with the key it was shown with.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tamri::win {

enum class BalloonEnd { clicked, gone };
using BalloonListener = std::function<void(std::uint64_t key, BalloonEnd end)>;

// UI thread, all three. Shows the page's title and body with the product's
// icon in place of any balloon showing; false when it cannot show (no icon
// on the taskbar, nothing to say).
bool show_page_balloon(std::uint64_t key, const std::string& title, const std::string& body);
// Takes the balloon down if it still shows `key`.
void hide_page_balloon(std::uint64_t key);
// Where every page balloon's end goes; one listener, empty to stop. A
// balloon the shell's own notice replaces is gone too.
void listen_to_page_balloons(BalloonListener listener);

}  // namespace tamri::win
