#include "platform/portable/page_envelope.h"

#include <nlohmann/json.hpp>

namespace tamri {

namespace {
// Within the range a page's number keeps its exact value (2^53).
constexpr std::size_t kMaxIdDigits = 15;
}  // namespace

std::optional<PageEnvelope> open_page_envelope(std::string_view posted) {
    std::size_t colon = posted.find(':');
    if (colon == std::string_view::npos || colon == 0 || colon > kMaxIdDigits) return std::nullopt;
    std::uint64_t id = 0;
    for (char c : posted.substr(0, colon)) {
        if (c < '0' || c > '9') return std::nullopt;
        id = id * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return PageEnvelope{id, posted.substr(colon + 1)};
}

std::string page_reply_envelope(std::uint64_t id, std::string_view reply) {
    nlohmann::json body = nlohmann::json::object();
    body["tamri_reply"] = id;
    body["reply"] = std::string(reply);
    // A reply is UTF-8 made by the bridge; anything else is replaced, never
    // a reason to leave the page waiting.
    return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string page_receipt_envelope(std::uint64_t id) {
    nlohmann::json body = nlohmann::json::object();
    body["tamri_received"] = id;
    return body.dump();
}

}  // namespace tamri
