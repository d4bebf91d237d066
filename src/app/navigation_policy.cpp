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
#include "platform/portable/local_listeners.h"

namespace tamri {
namespace {

constexpr std::array<std::string_view, 3> kExternalSchemes{"http", "https", "mailto"};
constexpr std::string_view kFileScheme = "file";

struct Target {
    std::string scheme;
    std::optional<std::string> host;
    std::string text;  // handed to the opener
};

// A URL the parser rejects is still decided: by its scheme, if one can be
// read (letters, digits, "+-." after a letter, then ':'), with no host.
std::optional<Target> read_target(const std::string& url) {
    if (auto parsed = Url::parse(url))
        return Target{parsed->scheme(), parsed->host(), parsed->href()};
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
    return Target{scheme, std::nullopt, url};
}

}  // namespace

NavigationPolicy::NavigationPolicy(App& app) : app_(&app) {}

bool NavigationPolicy::allow(const NavigationRequest& request) const {
    std::optional<Target> target = read_target(request.url);
    if (!target) return true;  // nothing we can judge: the web view decides
    // Our pages are shown only when the shell shows them: the splash page
    // moves on only when the shell moves it, and the page with "Reload" only
    // leads back to what the shell kept, so reached any other way (back,
    // reload, a link, a script) either would stay on screen for good.
    if (own_page_at(request.url)) return request.by_shell;
    // A file reaches the window only when the user lets go of one over a
    // page that does not take it, and the web view then loads it. The page's
    // drop handler is the one way in for files: the window never leaves the
    // engine for one, and no other program is started with it.
    if (target->scheme == kFileScheme) return false;
    if (target->host == kPageHost) return true;
    // The engine's origin: its cookies are bound to the host alone, so every
    // other port of the same address would receive them too.
    const std::optional<std::uint16_t> engine_port = app_->engine_port();
    const bool loopback = target->host == kLoopbackHost;
    if (loopback && from_engine_origin(target->text, engine_port)) return true;
    if (target->scheme == kPageScheme) return true;
    const bool external = std::find(kExternalSchemes.begin(), kExternalSchemes.end(),
                                    target->scheme) != kExternalSchemes.end();
    if (!external) return true;
    // Another program on this machine gets no frame either, by whatever
    // local name or address; content from elsewhere loads in its frame, and
    // the main frame is judged on its own.
    if (!request.main_frame)
        return !loopback && !to_other_local_listener(target->text, engine_port);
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
