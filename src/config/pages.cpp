#include "config/pages.h"

#include "platform/page_host.h"

namespace tamri {

namespace embedded {
extern const std::span<const unsigned char> splash_page_html;
extern const std::span<const unsigned char> page_environment_js;
}

std::optional<EmbeddedPage> find_embedded_page(std::string_view path) {
    if (path == kSplashPagePath) return EmbeddedPage{embedded::splash_page_html, "text/html"};
    return std::nullopt;
}

std::string splash_page_url() {
    return std::string(kPageScheme) + "://" + std::string(kPageHost) + std::string(kSplashPagePath);
}

std::span<const unsigned char> page_environment_script() {
    return embedded::page_environment_js;
}

}  // namespace tamri
