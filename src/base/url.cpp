#include "base/url.h"

#include <algorithm>

#include "base/url_encoding.h"
#include "base/url_host.h"

namespace tamri {

using url_detail::append_encoded;
using url_detail::EncodeSet;

namespace {

constexpr const char* kMissingScheme = "invalid URL: missing scheme";
constexpr const char* kMissingHost = "invalid URL: missing host";
constexpr const char* kInvalidPort = "invalid URL: invalid port";
constexpr const char* kPortOutOfRange = "invalid URL: port out of range";

constexpr int kEof = -1;

bool is_alpha(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(int c) {
    return c >= '0' && c <= '9';
}
char to_lower(int c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
}

bool is_special(std::string_view scheme) {
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
           scheme == "ftp" || scheme == "file";
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    return std::nullopt;
}

bool is_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && is_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && is_alpha(s[0]) && s[1] == ':';
}

bool starts_with_windows_drive_letter(std::string_view s) {
    return s.size() >= 2 && is_windows_drive_letter(s.substr(0, 2)) &&
           (s.size() == 2 || s[2] == '/' || s[2] == '\\' || s[2] == '?' || s[2] == '#');
}

bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return to_lower(x) == to_lower(y);
           });
}

bool is_single_dot(std::string_view s) {
    return s == "." || iequals(s, "%2e");
}

bool is_double_dot(std::string_view s) {
    return s == ".." || iequals(s, ".%2e") || iequals(s, "%2e.") || iequals(s, "%2e%2e");
}

// Leading and trailing C0 controls and spaces go; tabs and newlines go
// everywhere. Copies only when there is a tab or newline inside.
std::string_view clean_input(std::string_view in, std::string& storage) {
    while (!in.empty() && static_cast<unsigned char>(in.front()) <= 0x20) in.remove_prefix(1);
    while (!in.empty() && static_cast<unsigned char>(in.back()) <= 0x20) in.remove_suffix(1);
    if (in.find_first_of("\t\n\r") == std::string_view::npos) return in;
    storage.reserve(in.size());
    for (char c : in) {
        if (c != '\t' && c != '\n' && c != '\r') storage += c;
    }
    return storage;
}

// The URL being built. The path is kept serialised ("/a/b" for the list
// ["a", "b"]), or the opaque path text.
struct Record {
    std::string scheme;
    std::string username, password;
    std::optional<std::string> host;
    std::optional<std::uint16_t> port;
    std::string path;
    bool opaque_path = false;
    std::optional<std::string> query, fragment;

    bool special() const { return is_special(scheme); }

    void shorten_path() {
        if (scheme == "file" && path.rfind('/') == 0 &&
            is_normalized_windows_drive_letter(std::string_view(path).substr(1))) {
            return;
        }
        const std::size_t slash = path.rfind('/');
        if (slash != std::string::npos) path.resize(slash);
    }
};

}  // namespace

// Reads and writes the private spans of Url for the parser.
class UrlBuilder {
  public:
    static void copy_authority(const Url& from, Record& to) {
        to.username = from.username();
        to.password = from.password();
        to.host = from.host();
        to.port = from.port_;
    }
    static std::string_view path(const Url& u) { return u.part(u.path_begin_, u.query_begin_); }
    static std::optional<std::string> query(const Url& u) {
        if (!u.has_query_) return std::nullopt;
        return std::string(u.part(u.query_begin_ + 1, u.fragment_begin_));
    }
    static bool opaque_path(const Url& u) { return u.opaque_path_; }

    static Url build(const Record& r) {
        Url u;
        std::string& h = u.href_;
        h.reserve(r.scheme.size() + r.username.size() + r.password.size() +
                  (r.host ? r.host->size() : 0) + r.path.size() + (r.query ? r.query->size() : 0) +
                  (r.fragment ? r.fragment->size() : 0) + 16);
        h = r.scheme;
        u.scheme_end_ = h.size();
        h += ':';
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
        u.has_fragment_ = r.fragment.has_value();
        u.opaque_path_ = r.opaque_path;
        return u;
    }
};

namespace {

enum class State {
    scheme_start,
    scheme,
    no_scheme,
    special_relative_or_authority,
    path_or_authority,
    relative,
    relative_slash,
    special_authority_slashes,
    special_authority_ignore_slashes,
    authority,
    host,
    port,
    file,
    file_slash,
    file_host,
    path_start,
    path,
    opaque_path,
    query,
    fragment,
};

class Parser {
  public:
    Parser(std::string_view input, const Url* base) : in_(input), base_(base) {}

    Result<Url> run() {
        const auto n = static_cast<std::ptrdiff_t>(in_.size());
        for (p_ = 0;; ++p_) {
            if (auto r = step(p_ < n ? static_cast<unsigned char>(in_[p_]) : kEof); !r) {
                return std::unexpected(r.error());
            }
            if (p_ >= n) break;
        }
        return UrlBuilder::build(url_);
    }

  private:
    // The input after the current code point.
    std::string_view remaining() const {
        const auto next = static_cast<std::size_t>(p_ + 1);
        return next < in_.size() ? in_.substr(next) : std::string_view{};
    }
    std::string_view from_here() const {
        const auto here = static_cast<std::size_t>(p_);
        return here < in_.size() ? in_.substr(here) : std::string_view{};
    }
    bool special() const { return special_; }
    bool is_path_end(int c) const {
        return c == kEof || c == '/' || c == '?' || c == '#' || (special_ && c == '\\');
    }
    void set_scheme(std::string scheme) {
        url_.scheme = std::move(scheme);
        special_ = is_special(url_.scheme);
    }

    Result<void> step(int c);

    std::string_view in_;
    const Url* base_;
    std::ptrdiff_t p_ = 0;
    State state_ = State::scheme_start;
    Record url_;
    bool special_ = false;
    std::string buffer_;
    bool at_sign_seen_ = false, inside_brackets_ = false, password_token_seen_ = false;
};

Result<void> Parser::step(int c) {
    switch (state_) {
        case State::scheme_start:
            if (is_alpha(c)) {
                buffer_ += to_lower(c);
                state_ = State::scheme;
            } else {
                state_ = State::no_scheme;
                --p_;
            }
            break;

        case State::scheme:
            if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') {
                buffer_ += to_lower(c);
            } else if (c == ':') {
                set_scheme(std::move(buffer_));
                buffer_.clear();
                if (url_.scheme == "file") {
                    state_ = State::file;
                } else if (special_ && base_ && base_->scheme() == url_.scheme) {
                    state_ = State::special_relative_or_authority;
                } else if (special_) {
                    state_ = State::special_authority_slashes;
                } else if (remaining().starts_with('/')) {
                    state_ = State::path_or_authority;
                    ++p_;
                } else {
                    url_.opaque_path = true;
                    state_ = State::opaque_path;
                }
            } else {
                // Not a scheme after all: start over as a relative reference.
                buffer_.clear();
                state_ = State::no_scheme;
                p_ = -1;
            }
            break;

        case State::no_scheme:
            if (!base_ || (UrlBuilder::opaque_path(*base_) && c != '#'))
                return fail(kMissingScheme);
            if (UrlBuilder::opaque_path(*base_)) {
                set_scheme(base_->scheme());
                url_.path = UrlBuilder::path(*base_);
                url_.opaque_path = true;
                url_.query = UrlBuilder::query(*base_);
                url_.fragment.emplace();
                state_ = State::fragment;
            } else {
                state_ = base_->scheme() == "file" ? State::file : State::relative;
                --p_;
            }
            break;

        case State::special_relative_or_authority:
            if (c == '/' && remaining().starts_with('/')) {
                state_ = State::special_authority_ignore_slashes;
                ++p_;
            } else {
                state_ = State::relative;
                --p_;
            }
            break;

        case State::path_or_authority:
            if (c == '/') {
                state_ = State::authority;
            } else {
                state_ = State::path;
                --p_;
            }
            break;

        case State::relative:
            set_scheme(base_->scheme());
            if (c == '/' || (special_ && c == '\\')) {
                state_ = State::relative_slash;
                break;
            }
            UrlBuilder::copy_authority(*base_, url_);
            url_.path = UrlBuilder::path(*base_);
            url_.query = UrlBuilder::query(*base_);
            if (c == '?') {
                url_.query.emplace();
                state_ = State::query;
            } else if (c == '#') {
                url_.fragment.emplace();
                state_ = State::fragment;
            } else if (c != kEof) {
                url_.query.reset();
                url_.shorten_path();
                state_ = State::path;
                --p_;
            }
            break;

        case State::relative_slash:
            if (special_ && (c == '/' || c == '\\')) {
                state_ = State::special_authority_ignore_slashes;
            } else if (c == '/') {
                state_ = State::authority;
            } else {
                UrlBuilder::copy_authority(*base_, url_);
                state_ = State::path;
                --p_;
            }
            break;

        case State::special_authority_slashes:
            state_ = State::special_authority_ignore_slashes;
            if (c == '/' && remaining().starts_with('/')) {
                ++p_;
            } else {
                --p_;
            }
            break;

        case State::special_authority_ignore_slashes:
            if (c != '/' && c != '\\') {
                state_ = State::authority;
                --p_;
            }
            break;

        case State::authority:
            if (c == '@') {
                // Everything before the last '@' is user information; an
                // earlier '@' belongs to it.
                if (at_sign_seen_) buffer_.insert(0, "%40");
                at_sign_seen_ = true;
                for (char b : buffer_) {
                    if (b == ':' && !password_token_seen_) {
                        password_token_seen_ = true;
                        continue;
                    }
                    append_encoded(password_token_seen_ ? url_.password : url_.username, b,
                                   EncodeSet::userinfo);
                }
                buffer_.clear();
            } else if (is_path_end(c)) {
                if (at_sign_seen_ && buffer_.empty()) return fail(kMissingHost);
                p_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
                buffer_.clear();
                state_ = State::host;
            } else {
                buffer_ += static_cast<char>(c);
            }
            break;

        case State::host:
            if (c == ':' && !inside_brackets_) {
                if (buffer_.empty()) return fail(kMissingHost);
                auto host = url_detail::parse_host(buffer_, !special_);
                if (!host) return std::unexpected(host.error());
                url_.host = std::move(*host);
                buffer_.clear();
                state_ = State::port;
            } else if (is_path_end(c)) {
                --p_;
                if (special_ && buffer_.empty()) return fail(kMissingHost);
                auto host = url_detail::parse_host(buffer_, !special_);
                if (!host) return std::unexpected(host.error());
                url_.host = std::move(*host);
                buffer_.clear();
                state_ = State::path_start;
            } else {
                if (c == '[') inside_brackets_ = true;
                if (c == ']') inside_brackets_ = false;
                buffer_ += static_cast<char>(c);
            }
            break;

        case State::port:
            if (is_digit(c)) {
                buffer_ += static_cast<char>(c);
            } else if (is_path_end(c)) {
                if (!buffer_.empty()) {
                    std::uint32_t port = 0;
                    for (char d : buffer_) {
                        port = std::min<std::uint32_t>(port * 10 + (d - '0'), 65536);
                    }
                    if (port > 65535) return fail(kPortOutOfRange);
                    if (default_port(url_.scheme) == port) {
                        url_.port.reset();
                    } else {
                        url_.port = static_cast<std::uint16_t>(port);
                    }
                    buffer_.clear();
                }
                state_ = State::path_start;
                --p_;
            } else {
                return fail(kInvalidPort);
            }
            break;

        case State::file:
            set_scheme("file");
            url_.host.emplace();
            if (c == '/' || c == '\\') {
                state_ = State::file_slash;
            } else if (base_ && base_->scheme() == "file") {
                url_.host = base_->host();
                url_.path = UrlBuilder::path(*base_);
                url_.query = UrlBuilder::query(*base_);
                if (c == '?') {
                    url_.query.emplace();
                    state_ = State::query;
                } else if (c == '#') {
                    url_.fragment.emplace();
                    state_ = State::fragment;
                } else if (c != kEof) {
                    url_.query.reset();
                    if (!starts_with_windows_drive_letter(from_here())) {
                        url_.shorten_path();
                    } else {
                        url_.path.clear();
                    }
                    state_ = State::path;
                    --p_;
                }
            } else {
                state_ = State::path;
                --p_;
            }
            break;

        case State::file_slash:
            if (c == '/' || c == '\\') {
                state_ = State::file_host;
            } else {
                if (base_ && base_->scheme() == "file") {
                    url_.host = base_->host();
                    // A drive letter of the base survives a path that has none.
                    const std::string_view base_path = UrlBuilder::path(*base_);
                    const std::string_view first =
                        base_path.empty() ? base_path
                                          : base_path.substr(1, base_path.find('/', 1) - 1);
                    if (!starts_with_windows_drive_letter(from_here()) &&
                        is_normalized_windows_drive_letter(first)) {
                        url_.path += '/';
                        url_.path += first;
                    }
                }
                state_ = State::path;
                --p_;
            }
            break;

        case State::file_host:
            if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
                --p_;
                if (is_windows_drive_letter(buffer_)) {
                    // "file://C:/" names a drive, not a host; the path state
                    // takes the buffer as its first segment.
                    state_ = State::path;
                } else if (buffer_.empty()) {
                    url_.host.emplace();
                    state_ = State::path_start;
                } else {
                    auto host = url_detail::parse_host(buffer_, !special_);
                    if (!host) return std::unexpected(host.error());
                    if (*host == "localhost") host->clear();
                    url_.host = std::move(*host);
                    buffer_.clear();
                    state_ = State::path_start;
                }
            } else {
                buffer_ += static_cast<char>(c);
            }
            break;

        case State::path_start:
            if (special_) {
                state_ = State::path;
                if (c != '/' && c != '\\') --p_;
            } else if (c == '?') {
                url_.query.emplace();
                state_ = State::query;
            } else if (c == '#') {
                url_.fragment.emplace();
                state_ = State::fragment;
            } else if (c != kEof) {
                state_ = State::path;
                if (c != '/') --p_;
            }
            break;

        case State::path:
            if (is_path_end(c)) {
                const bool slash = c == '/' || (special_ && c == '\\');
                if (is_double_dot(buffer_)) {
                    url_.shorten_path();
                    if (!slash) url_.path += '/';
                } else if (is_single_dot(buffer_)) {
                    if (!slash) url_.path += '/';
                } else {
                    if (url_.scheme == "file" && url_.path.empty() &&
                        is_windows_drive_letter(buffer_)) {
                        buffer_[1] = ':';
                    }
                    url_.path += '/';
                    url_.path += buffer_;
                }
                buffer_.clear();
                if (c == '?') {
                    url_.query.emplace();
                    state_ = State::query;
                } else if (c == '#') {
                    url_.fragment.emplace();
                    state_ = State::fragment;
                }
            } else {
                append_encoded(buffer_, static_cast<char>(c), EncodeSet::path);
            }
            break;

        case State::opaque_path:
            if (c == '?') {
                url_.query.emplace();
                state_ = State::query;
            } else if (c == '#') {
                url_.fragment.emplace();
                state_ = State::fragment;
            } else if (c == ' ') {
                // A space just before the query or fragment would be lost to
                // trimming when the URL is parsed again.
                const std::string_view rest = remaining();
                url_.path += rest.starts_with('?') || rest.starts_with('#') ? "%20" : " ";
            } else if (c != kEof) {
                append_encoded(url_.path, static_cast<char>(c), EncodeSet::c0_control);
            }
            break;

        case State::query:
            if (c == '#') {
                url_.fragment.emplace();
                state_ = State::fragment;
            } else if (c != kEof) {
                append_encoded(*url_.query, static_cast<char>(c),
                               special_ ? EncodeSet::special_query : EncodeSet::query);
            }
            break;

        case State::fragment:
            if (c != kEof)
                append_encoded(*url_.fragment, static_cast<char>(c), EncodeSet::fragment);
            break;
    }
    return {};
}

}  // namespace

Result<Url> Url::parse(std::string_view input, const Url* base) {
    std::string storage;
    return Parser(clean_input(input, storage), base).run();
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
