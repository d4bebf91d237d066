// The total time an HTTP request may take, which may grow with the size of
// what it fetches.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace tamri {

struct HttpTimeLimit {
    // The whole request, redirects and body included; 0: no limit.
    std::chrono::milliseconds base{0};
    // When not 0, one more second for every this many bytes of the body:
    // of its announced length, or, without one, of what has arrived so far.
    std::uint64_t bytes_per_extra_second = 0;
    // When not 0, the most it grows to, whatever length the server
    // announces: the server must not be the one to choose how long it may
    // hold the request.
    std::chrono::milliseconds most{0};
};

// The limit for a response whose body announced `announced` bytes, of which
// `received` have arrived, never above `most` when that is set; 0 when
// there is none.
std::chrono::milliseconds time_limit_for(const HttpTimeLimit& limit,
                                         std::optional<std::uint64_t> announced,
                                         std::uint64_t received);

}  // namespace tamri
