/*
 * Joins the parts of a parsed record into one string and later answers questions about the URL by
 * cutting spans out of it. UrlBuilder::build appends the parts in order and notes each offset as
 * it goes, so the offsets are valid only for that exact string. The port and a few flags are kept
 * beside it, because an empty span cannot tell an absent part from an empty one. The other
 * UrlBuilder functions hand parts of a finished Url back to the parser.
 */
#include "base/url.h"

#include "base/url_record.h"

namespace tamri {

void UrlBuilder::copy_authority(const Url& from, url_detail::Record& to) {
    to.username = from.username();
    to.password = from.password();
    to.host = from.host();
    to.port = from.port_;
}

// The view points into u's own string, so it must not outlive u.
std::string_view UrlBuilder::path(const Url& u) {
    return u.part(u.path_begin_, u.query_begin_);
}

std::optional<std::string> UrlBuilder::query(const Url& u) {
    // This test must come first: with neither query nor fragment, query_begin_ is the end of the
    // string, and one past it is out of range for substr.
    if (!u.has_query_) return std::nullopt;
    return std::string(u.part(u.query_begin_ + 1, u.fragment_begin_));
}

bool UrlBuilder::opaque_path(const Url& u) {
    return u.opaque_path_;
}

Url UrlBuilder::build(const url_detail::Record& r) {
    Url u;
    std::string& h = u.href_;
    // The 16 covers the separators and a five-digit port, 13 characters at most.
    h.reserve(r.scheme.size() + r.username.size() + r.password.size() +
              (r.host ? r.host->size() : 0) + r.path.size() + (r.query ? r.query->size() : 0) +
              (r.fragment ? r.fragment->size() : 0) + 16);
    h = r.scheme;
    u.scheme_end_ = h.size();
    h += ':';
    // Empty spans by default, so a URL without a host or credentials gives "" for both.
    u.username_begin_ = u.username_end_ = u.password_begin_ = u.password_end_ = h.size();
    if (r.host) {
        h += "//";
        u.username_begin_ = u.username_end_ = u.password_begin_ = u.password_end_ = h.size();
        if (!r.username.empty() || !r.password.empty()) {
            h += r.username;
            u.username_end_ = u.password_begin_ = u.password_end_ = h.size();
            if (!r.password.empty()) {
                h += ':';
                u.password_begin_ = h.size();
                h += r.password;
                u.password_end_ = h.size();
            }
            h += '@';
        }
        u.host_begin_ = h.size();
        h += *r.host;
        u.host_end_ = h.size();
        if (r.port) {
            h += ':';
            h += std::to_string(*r.port);
        }
    } else if (!r.opaque_path && r.path.starts_with("//")) {
        // Without this guard the first empty segment would read as a host.
        h += "/.";
    }
    // Set after the guard, so a path "//x" without a host prints as "/.//x" while pathname() still
    // gives "//x".
    u.path_begin_ = h.size();
    h += r.path;
    u.query_begin_ = h.size();
    if (r.query) {
        h += '?';
        h += *r.query;
    }
    u.fragment_begin_ = h.size();
    if (r.fragment) {
        h += '#';
        h += *r.fragment;
    }
    u.port_ = r.port;
    u.has_host_ = r.host.has_value();
    u.has_query_ = r.query.has_value();
    u.opaque_path_ = r.opaque_path;
    return u;
}

std::string Url::scheme() const {
    return href_.substr(0, scheme_end_);
}
std::string Url::protocol() const {
    return href_.substr(0, scheme_end_ + 1);
}
std::string Url::username() const {
    return std::string(part(username_begin_, username_end_));
}
std::string Url::password() const {
    return std::string(part(password_begin_, password_end_));
}

std::optional<std::string> Url::host() const {
    if (!has_host_) return std::nullopt;
    return std::string(part(host_begin_, host_end_));
}

std::string Url::hostname() const {
    return std::string(part(host_begin_, host_end_));
}
std::optional<std::uint16_t> Url::port() const {
    return port_;
}
std::string Url::pathname() const {
    return std::string(part(path_begin_, query_begin_));
}

std::string Url::search() const {
    // A length of 0 means no query and 1 a lone '?'; both give "".
    if (fragment_begin_ - query_begin_ <= 1) return {};
    return std::string(part(query_begin_, fragment_begin_));
}

std::string Url::hash() const {
    if (href_.size() - fragment_begin_ <= 1) return {};
    return href_.substr(fragment_begin_);
}

std::string Url::origin() const {
    const std::string_view scheme = part(0, scheme_end_);
    if (scheme == "blob") {
        // A blob URL inherits the origin of the web URL it was made from.
        auto inner = parse(pathname());
        if (inner && (inner->scheme() == "http" || inner->scheme() == "https"))
            return inner->origin();
        return "null";
    }
    if (scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
        scheme == "ftp") {
        std::string out(scheme);
        out += "://";
        out += part(host_begin_, host_end_);
        if (port_) {
            out += ':';
            out += std::to_string(*port_);
        }
        return out;
    }
    return "null";
}

}  // namespace tamri
