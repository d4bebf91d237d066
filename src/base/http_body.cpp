#include "base/http_body.h"

#include <algorithm>
#include <new>

namespace tamri {

void reserve_body(std::string& body, std::optional<std::uint64_t> announced, std::size_t max_body) {
    if (!announced || *announced == 0) return;
    std::uint64_t size = std::min(*announced, kMaxBodyReserve);
    if (max_body != 0) size = std::min<std::uint64_t>(size, max_body);
    try {
        body.reserve(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        // Only a hint was refused; the transfer itself may still fit.
    }
}

}  // namespace tamri
