// Requests of the window's pages to listeners on this machine. The engine's
// session cookie belongs to the host 127.0.0.1 whatever the port, so any
// other port there, and any other local address, would receive it: only the
// engine's own listener is reached.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tamri {

// The engine's origin: http on 127.0.0.1 at `engine_port` (none: no engine).
// A blob address counts as the origin that made it.
bool from_engine_origin(std::string_view url, std::optional<std::uint16_t> engine_port);

// A web or WebSocket address of this machine (127.0.0.0/8, localhost and
// the names under it, [::1], 0.0.0.0, [::], and those IPv4 addresses written
// as IPv6) other than the engine's listener, 127.0.0.1 at `engine_port`.
bool to_other_local_listener(std::string_view url, std::optional<std::uint16_t> engine_port);

// The same rule as a rule list of the web view's content filter (JSON):
// every address to_other_local_listener() names is blocked, nothing else.
std::string local_listener_filter_rules(std::optional<std::uint16_t> engine_port);

}  // namespace tamri
