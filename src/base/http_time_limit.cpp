#include "base/http_time_limit.h"

#include <algorithm>
#include <limits>

namespace tamri {

std::chrono::milliseconds time_limit_for(const HttpTimeLimit& limit,
                                         std::optional<std::uint64_t> announced,
                                         std::uint64_t received) {
    if (limit.base <= std::chrono::milliseconds::zero()) return std::chrono::milliseconds::zero();
    const auto bounded = [&](std::chrono::milliseconds grown) {
        return limit.most > std::chrono::milliseconds::zero() ? std::min(grown, limit.most) : grown;
    };
    if (limit.bytes_per_extra_second == 0) return bounded(limit.base);
    // A body longer than announced fails anyway, so the announced length
    // alone counts when there is one.
    std::uint64_t bytes = announced.value_or(received);
    std::uint64_t extra_seconds = bytes / limit.bytes_per_extra_second;
    // A length near 2^64 must not wrap into a short limit.
    constexpr std::uint64_t kMaxExtraSeconds =
        std::numeric_limits<std::chrono::milliseconds::rep>::max() / 2000;
    if (extra_seconds > kMaxExtraSeconds) extra_seconds = kMaxExtraSeconds;
    return bounded(limit.base + std::chrono::seconds(extra_seconds));
}

}  // namespace tamri
