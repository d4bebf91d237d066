#include "app/navigation_policy.h"

#include <array>
#include <optional>
#include <string_view>

#include "app/app.h"
#include "base/url.h"
#include "platform/opener.h"
#include "platform/page_host.h"

namespace tamri {
namespace {

constexpr std::array<std::string_view, 3> kExternalSchemes{"http", "https", "mailto"};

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

NavigationPolicy::NavigationPolicy(App& app) : opener_(app.services().opener) {}

bool NavigationPolicy::allow(const std::string& url) const {
    std::optional<Target> target = read_target(url);
    if (!target) return true;  // nothing we can judge: the web view decides
    if (target->host && (*target->host == kPageHost || *target->host == kLoopbackHost)) return true;
    if (target->scheme == kPageScheme) return true;
    for (std::string_view external : kExternalSchemes) {
        if (target->scheme == external) {
            ignore(opener_.open_url(target->text));
            return false;
        }
    }
    return true;
}

}  // namespace tamri
