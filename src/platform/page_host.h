// Where the web view finds the shell's own pages.
#pragma once

#include <string_view>

namespace tamri {

// A scheme of our own, registered with the web view, and a host under the
// reserved .invalid domain, so that no real web address can ever equal it.
inline constexpr std::string_view kPageScheme = "tamri";
inline constexpr std::string_view kPageHost = "desktop.invalid";
// The name under which pages find the command bridge
// (window.webkit.messageHandlers.tamri); the page environment script uses it too.
inline constexpr std::string_view kPageMessageHandler = "tamri";

}  // namespace tamri
