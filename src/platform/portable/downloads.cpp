#include "platform/portable/downloads.h"

#include "base/url.h"
#include "platform/page_host.h"
#include "platform/portable/local_listeners.h"

namespace tamri {
namespace {

// A blob belongs to the page that made it: its address holds that page's
// origin after "blob:".
bool is_ours(std::string_view url) {
    auto parsed = Url::parse(url);
    if (!parsed) return false;
    if (parsed->scheme() == "blob") {
        auto creator = Url::parse(parsed->pathname());
        return creator && creator->scheme() == kPageScheme;
    }
    return parsed->scheme() == kPageScheme;
}

}  // namespace

std::string downloading_file_text(std::string_view file_name) {
    return "Downloading " + std::string(file_name) + "\u2026";
}

std::string download_failed_text(std::string_view file_name) {
    return "The download of " + std::string(file_name) + " failed.";
}

bool download_allowed(std::string_view page_url, std::string_view download_url,
                      std::optional<std::uint16_t> engine_port) {
    if (is_ours(page_url) || is_ours(download_url)) return false;
    if (from_engine_origin(download_url, engine_port)) return true;
    // A data address has no origin of its own: it is the engine's when the
    // engine's page is shown.
    auto parsed = Url::parse(download_url);
    return parsed && parsed->scheme() == "data" && from_engine_origin(page_url, engine_port);
}

}  // namespace tamri
