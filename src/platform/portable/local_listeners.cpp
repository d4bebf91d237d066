#include "platform/portable/local_listeners.h"

#include <array>

#include "base/url.h"

namespace tamri {
namespace {

// Requests of other schemes never reach a listener.
constexpr std::array<std::string_view, 4> kNetworkSchemes{"http", "https", "ws", "wss"};

std::uint16_t default_port(std::string_view scheme) {
    return scheme == "https" || scheme == "wss" ? 443 : 80;
}

bool ends_with(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

// The parser has written every IPv4 form as dotted decimal and every IPv6
// one in its shortest form, and lower-cased names.
bool is_local_host(std::string_view host) {
    if (host.starts_with("127.") && !host.empty() && host.back() >= '0' && host.back() <= '9')
        return true;
    if (host == "0.0.0.0" || host == "[::1]" || host == "[::]" || host == "[::ffff:0:0]")
        return true;
    // 127.0.0.0/8 mapped into IPv6: [::ffff:7fXX:X...].
    constexpr std::string_view kMapped = "[::ffff:7f";
    if (host.starts_with(kMapped) && host.size() > kMapped.size() + 2 &&
        is_hex(host[kMapped.size()]) && is_hex(host[kMapped.size() + 1]) &&
        host[kMapped.size() + 2] == ':')
        return true;
    if (ends_with(host, ".")) host.remove_suffix(1);
    return host == "localhost" || ends_with(host, ".localhost");
}

bool is_network_scheme(std::string_view scheme) {
    for (std::string_view s : kNetworkSchemes)
        if (s == scheme) return true;
    return false;
}

// The regular-expression form of an address's start: scheme, "://", any
// user part. The filter's expressions know no alternatives, so each scheme
// has rules of its own.
std::string start_of(std::string_view scheme) {
    return "^" + std::string(scheme) + R"(://([^/?#@]*@)?)";
}

// The hosts is_local_host() names, as the filter's expressions (which know
// no alternatives, nor looking ahead).
constexpr std::array<std::string_view, 8> kLocalHosts{
    R"(127\.[0-9]+\.[0-9]+\.[0-9]+)",
    R"(0\.0\.0\.0)",
    R"(\[::1\])",
    R"(\[::\])",
    R"(\[::ffff:0:0\])",
    R"(\[::ffff:7f[0-9a-f][0-9a-f]:[0-9a-f]+\])",
    R"(localhost\.?)",
    R"([^/?#@:]*\.localhost\.?)",
};
// Where a host ends: the filter sees addresses as the parser writes them, so
// a web address's host is followed by its port, if any, and its path; a ':'
// or '@' elsewhere belongs to a user part.
constexpr std::string_view kHostEnd = "(:[0-9]*)?[/?#]";

// A rule as JSON. The expressions hold no '"' and only backslashes that
// JSON must double.
std::string rule(std::string_view action, const std::string& filter) {
    std::string escaped;
    for (char c : filter) {
        if (c == '\\') escaped += '\\';
        escaped += c;
    }
    return R"({"trigger":{"url-filter":")" + escaped + R"("},"action":{"type":")" +
           std::string(action) + R"("}})";
}

}  // namespace

bool from_engine_origin(std::string_view url, std::optional<std::uint16_t> engine_port) {
    auto parsed = Url::parse(url);
    if (!parsed || !engine_port) return false;
    if (parsed->scheme() == "blob") parsed = Url::parse(parsed->pathname());
    return parsed && parsed->scheme() == "http" && parsed->host() == "127.0.0.1" &&
           parsed->port().value_or(80) == *engine_port;
}

bool to_other_local_listener(std::string_view url, std::optional<std::uint16_t> engine_port) {
    auto parsed = Url::parse(url);
    if (!parsed || !is_network_scheme(parsed->scheme())) return false;
    const std::optional<std::string> host = parsed->host();
    if (!host || !is_local_host(*host)) return false;
    const std::uint16_t port = parsed->port().value_or(default_port(parsed->scheme()));
    return !(engine_port && *host == "127.0.0.1" && port == *engine_port);
}

std::string local_listener_filter_rules(std::optional<std::uint16_t> engine_port) {
    std::string rules = "[";
    auto add = [&rules](std::string_view action, const std::string& filter) {
        if (rules.size() > 1) rules += ',';
        rules += rule(action, filter);
    };
    for (std::string_view scheme : kNetworkSchemes)
        for (std::string_view host : kLocalHosts)
            add("block", start_of(scheme) + std::string(host) + std::string(kHostEnd));
    // Later rules win: the engine's own listener stays reachable.
    if (engine_port) {
        const std::string port = std::to_string(*engine_port);
        for (std::string_view scheme : kNetworkSchemes) {
            const std::string engine = start_of(scheme) + R"(127\.0\.0\.1)";
            add("ignore-previous-rules", engine + ":" + port + "[/?#]");
            if (*engine_port == default_port(scheme))
                add("ignore-previous-rules", engine + "[/?#]");
        }
    }
    return rules + "]";
}

}  // namespace tamri
