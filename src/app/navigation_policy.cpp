#include "app/navigation_policy.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "app/app.h"
#include "base/url.h"
#include "config/pages.h"
#include "platform/opener.h"
#include "platform/page_host.h"

namespace tamri {
namespace {

constexpr std::array<std::string_view, 3> kExternalSchemes{"http", "https", "mailto"};

struct Target {
    std::string scheme;
    std::optional<std::string> host;
    std::optional<std::uint16_t> port;  // absent when none or the scheme's default
    std::string path;
    std::string text;  // handed to the opener
};

// A URL the parser rejects is still decided: by its scheme, if one can be
// read (letters, digits, "+-." after a letter, then ':'), with no host.
std::optional<Target> read_target(const std::string& url) {
    if (auto parsed = Url::parse(url))
        return Target{parsed->scheme(), parsed->host(), parsed->port(), parsed->pathname(),
                      parsed->href()};
    std::size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return std::nullopt;
    std::string scheme;
    for (std::size_t i = 0; i < colon; ++i) {
        char c = url[i];
        bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        bool ok = alpha || (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
        if (!ok) return std::nullopt;
        scheme += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return Target{scheme, std::nullopt, std::nullopt, {}, url};
}

// The engine's origin: its cookies are bound to the host alone, so every
// other port of the same address would receive them too.
bool is_engine(const Target& target, std::optional<std::uint16_t> engine_port) {
    return engine_port && target.scheme == "http" && target.port.value_or(80) == *engine_port;
}

bool is_splash_page(const Target& target) {
    return target.scheme == kPageScheme && target.host == kPageHost && !target.port &&
           target.path == kSplashPagePath;
}

}  // namespace

NavigationPolicy::NavigationPolicy(App& app) : app_(&app) {}

bool NavigationPolicy::allow(const NavigationRequest& request) const {
    std::optional<Target> target = read_target(request.url);
    if (!target) return true;  // nothing we can judge: the web view decides
    // The splash page moves on only when the shell moves it; reached any
    // other way (back, reload, a link) it would stay there for good.
    if (is_splash_page(*target) && !request.by_shell) return false;
    if (target->host == kPageHost) return true;
    const bool loopback = target->host == kLoopbackHost;
    if (loopback && is_engine(*target, app_->engine_port())) return true;
    if (target->scheme == kPageScheme) return true;
    const bool external = std::find(kExternalSchemes.begin(), kExternalSchemes.end(),
                                    target->scheme) != kExternalSchemes.end();
    if (!external) return true;
    // Another program on this machine gets no frame either; content from
    // elsewhere loads in its frame, and the main frame is judged on its own.
    if (!request.main_frame) return !loopback;
    // Only the user starts another program; a page that sends itself
    // elsewhere stays where it is. An address the shell itself loads is
    // never the user's wish, even where the web view counts it as the
    // user's: a shell address refused here is one the engine no longer
    // holds (it ended, or came back on another port), so it is dropped.
    if (request.user_initiated && !request.by_shell)
        ignore(app_->services().opener.open_url(target->text));
    return false;
}

}  // namespace tamri
