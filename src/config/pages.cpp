#include "config/pages.h"

#include "base/url.h"
#include "platform/page_host.h"

namespace tamri {

namespace embedded {
extern const std::span<const unsigned char> splash_page_html;
extern const std::span<const unsigned char> recovery_page_html;
extern const std::span<const unsigned char> page_environment_js;
extern const std::span<const unsigned char> first_paint_report_js;
}  // namespace embedded

std::optional<EmbeddedPage> find_embedded_page(std::string_view path) {
    if (path == kSplashPagePath) return EmbeddedPage{embedded::splash_page_html, "text/html"};
    if (path == kRecoveryPagePath) return EmbeddedPage{embedded::recovery_page_html, "text/html"};
    return std::nullopt;
}

std::optional<std::string> own_page_path(std::string_view url) {
    auto parsed = Url::parse(url);
    if (!parsed || parsed->scheme() != kPageScheme || parsed->host() != std::string(kPageHost) ||
        parsed->port() || !parsed->username().empty() || !parsed->password().empty())
        return std::nullopt;
    std::string path(parsed->pathname());
    if (!find_embedded_page(path)) return std::nullopt;
    return path;
}

std::optional<EmbeddedPage> own_page_at(std::string_view url) {
    const std::optional<std::string> path = own_page_path(url);
    if (!path) return std::nullopt;
    return find_embedded_page(*path);
}

PageAnswer answer_page_request(std::string_view url) {
    std::optional<EmbeddedPage> page = own_page_at(url);
    if (!page) return {};
    return {200, "OK", page->mime_type, page->content};
}

namespace {
// Uses the same scheme and host constants that answer_page_request compares with, so both sides
// change together.
std::string own_page_url(std::string_view path) {
    return std::string(kPageScheme) + "://" + std::string(kPageHost) + std::string(path);
}
}  // namespace

std::string splash_page_url() {
    return own_page_url(kSplashPagePath);
}

std::string recovery_page_url() {
    return own_page_url(kRecoveryPagePath);
}

std::span<const unsigned char> page_environment_script() {
    return embedded::page_environment_js;
}

std::span<const unsigned char> first_paint_report_script() {
    return embedded::first_paint_report_js;
}

}  // namespace tamri
