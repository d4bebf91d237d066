// Room for an HTTP response body before it arrives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace tamri {

// Content-Length is only a hint, yet a package must be read into one buffer
// that never moves: a buffer that grows copies everything received so far,
// and holds it twice at that moment. So the whole announced length is
// reserved, up to this much; a lying server costs at most this, promised
// by the system but untouched, so not in memory, until bytes arrive.
inline constexpr std::uint64_t kMaxBodyReserve = 1024ull * 1024 * 1024;

// Reserves `body` for the `announced` length, never beyond `max_body`
// (0: no limit) or kMaxBodyReserve. A reservation the system cannot grant
// is skipped: the body then grows as it arrives.
void reserve_body(std::string& body, std::optional<std::uint64_t> announced, std::size_t max_body);

}  // namespace tamri
