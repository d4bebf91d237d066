// The basic URL parser: a state machine over the input bytes, one state per
// state of the WHATWG URL Standard, without a state override.
#include <algorithm>

#include "base/url.h"
#include "base/url_encoding.h"
#include "base/url_host.h"
#include "base/url_record.h"

namespace tamri {
namespace {

using url_detail::append_encoded;
using url_detail::EncodeSet;
using url_detail::Record;

constexpr const char* kMissingScheme = "invalid URL: missing scheme";
constexpr const char* kMissingHost = "invalid URL: missing host";
constexpr const char* kInvalidPort = "invalid URL: invalid port";
constexpr const char* kPortOutOfRange = "invalid URL: port out of range";

// Real bytes reach step() as 0 to 255, so -1 cannot collide with one. Zero would not do as the end
// mark, since a NUL byte may stand inside the input.
constexpr int kEof = -1;

bool is_alpha(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(int c) {
    return c >= '0' && c <= '9';
}
// Changes ASCII letters alone, whatever the locale; a byte of a multi-byte UTF-8 sequence passes
// through unchanged.
char to_lower(int c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
}

// Compares exactly, so the scheme must already be lower case, as the scheme state makes it. The
// answer decides whether '\' counts as '/' and whether the host state accepts an empty host.
bool is_special(std::string_view scheme) {
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
           scheme == "ftp" || scheme == "file";
}

// With nullopt, as for "file" or an unknown scheme, no parsed port compares equal, so an explicit
// port is kept.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    return std::nullopt;
}

bool is_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && is_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

// The form with '|' does not count here: the path state rewrites it to ':' before the segment is
// stored.
bool is_normalized_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && is_alpha(s[0]) && s[1] == ':';
}

// The letter pair must be a whole segment: "C:", "C|/x" and "C:?q" match, "C:x" does not.
bool starts_with_windows_drive_letter(std::string_view s) {
    return s.size() >= 2 && is_windows_drive_letter(s.substr(0, 2)) &&
           (s.size() == 2 || s[2] == '/' || s[2] == '\\' || s[2] == '?' || s[2] == '#');
}

// The sizes must be compared first, because std::equal reads as many bytes of `b` as `a` has.
bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return to_lower(x) == to_lower(y);
           });
}

bool is_single_dot(std::string_view s) {
    return s == "." || iequals(s, "%2e");
}

// The percent-encoded spellings count too, in either case, so "%2E." climbs a level just as ".."
// does instead of staying in the path as text.
bool is_double_dot(std::string_view s) {
    return s == ".." || iequals(s, ".%2e") || iequals(s, "%2e.") || iequals(s, "%2e%2e");
}

// Leading and trailing C0 controls and spaces go; tabs and newlines go
// everywhere. Copies only when there is a tab or newline inside.
std::string_view clean_input(std::string_view in, std::string& storage) {
    while (!in.empty() && static_cast<unsigned char>(in.front()) <= 0x20) in.remove_prefix(1);
    while (!in.empty() && static_cast<unsigned char>(in.back()) <= 0x20) in.remove_suffix(1);
    auto tab_or_newline = [](char c) { return c == '\t' || c == '\n' || c == '\r'; };
    // The returned view points into the caller's text or into `storage`, so both must outlive it.
    // `storage` must come in empty, since the loop below appends to it.
    if (std::none_of(in.begin(), in.end(), tab_or_newline)) return in;
    storage.reserve(in.size());
    for (char c : in) {
        if (!tab_or_newline(c)) storage += c;
    }
    return storage;
}

// Drops the last path segment, but never a file URL's drive letter.
void shorten_path(Record& url) {
    // A last '/' at index 0 means a single segment, so "/C:" stays whole while "/C:/a" still
    // shrinks to "/C:". An empty path has no '/' and is left alone by both tests.
    if (url.scheme == "file" && url.path.rfind('/') == 0 &&
        is_normalized_windows_drive_letter(std::string_view(url.path).substr(1))) {
        return;
    }
    const std::size_t slash = url.path.rfind('/');
    if (slash != std::string::npos) url.path.resize(slash);
}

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

// Good for one run, since the members keep what the parse left in them. It owns neither the input
// nor the base, and both must outlive run().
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
        // At kEof this is one past the size, where substr would throw; hence the test.
        const auto next = static_cast<std::size_t>(p_ + 1);
        return next < in_.size() ? in_.substr(next) : std::string_view{};
    }
    std::string_view from_here() const {
        const auto here = static_cast<std::size_t>(p_);
        return here < in_.size() ? in_.substr(here) : std::string_view{};
    }
    // The current byte and those after it up to the first that `stop`
    // accepts; leaves the pointer on the last byte of the run. Lets the
    // states that only copy bytes take a whole run at once.
    template <class Stop>
    std::string_view take_run(Stop stop) {
        // Needs a current byte, so callers rule out kEof first. That byte is taken without asking
        // `stop`; the caller must have checked it. As p_ ends on the last byte taken, the
        // increment in run() lands on the byte that stopped the run.
        const auto begin = static_cast<std::size_t>(p_);
        std::size_t end = begin + 1;
        while (end < in_.size() && !stop(static_cast<unsigned char>(in_[end]))) ++end;
        p_ = static_cast<std::ptrdiff_t>(end) - 1;
        return in_.substr(begin, end - begin);
    }
    bool is_path_end(int c) const {
        return c == kEof || c == '/' || c == '?' || c == '#' || (special_ && c == '\\');
    }
    // special_ and file_ are derived from the scheme. Assigning url_.scheme directly would leave
    // them stale.
    void set_scheme(std::string scheme) {
        url_.scheme = std::move(scheme);
        special_ = is_special(url_.scheme);
        file_ = url_.scheme == "file";
    }

    Result<void> step(int c);

    std::string_view in_;
    const Url* base_;
    // Signed, because stepping back from the first byte leaves -1 until the loop increments it.
    std::ptrdiff_t p_ = 0;
    State state_ = State::scheme_start;
    Record url_;
    bool special_ = false, file_ = false;
    // Shared by the states that collect text. A state empties it before handing over, or the next
    // one would start with leftovers; the one exception is the drive letter that file_host passes
    // to path.
    std::string buffer_;
    bool inside_brackets_ = false;
};

// Handles the current byte, or a whole run from it, in the present state. A state that sets state_
// and also decrements p_ hands the same byte to the next state; without the decrement the byte is
// consumed. An error ends the parse at once.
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
                // A moved-from string holds an unspecified value, so it must be cleared before the
                // next state appends to it.
                buffer_.clear();
                if (url_.scheme == "file") {
                    state_ = State::file;
                } else if (special_ && base_ && base_->scheme() == url_.scheme) {
                    // With an http base, "http:b" is a relative reference, but "https:b" takes the
                    // next branch and names the host "b".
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
                // The increment in run() turns this into 0, so no_scheme reads the input again
                // from its first byte.
                p_ = -1;
            }
            break;

        case State::no_scheme:
            // An opaque path has no segments to resolve against, so with such a base only a
            // reference that starts with '#' is accepted. Empty input fails here as well.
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
                // A file base bypasses the relative state, because the file state has its own
                // rules for drive letters and hosts.
                state_ = base_->scheme() == "file" ? State::file : State::relative;
                --p_;
            }
            break;

        case State::special_relative_or_authority:
            if (c == '/' && remaining().starts_with('/')) {
                state_ = State::special_authority_ignore_slashes;
                ++p_;
            } else {
                // Fewer than two slashes do not start an authority here: "http:/a" against an http
                // base is a path on the base's host.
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
            // base_ is not null here: both states that lead to this one have checked it.
            set_scheme(base_->scheme());
            if (c == '/' || (special_ && c == '\\')) {
                state_ = State::relative_slash;
                break;
            }
            // Starts from the base's values and then drops what the reference replaces. An empty
            // reference ends the parse here with the base's path and query, but not its fragment.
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
                // For "c" against the path "/a/b", this leaves "/a" and the path state appends
                // "/c".
                shorten_path(url_);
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
                // The path is still empty at this point, so "/x" keeps the base's authority and
                // nothing of its path.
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
            // kEof leaves the loop of slashes too; the empty authority then fails in the host
            // state.
            if (c != '/' && c != '\\') {
                state_ = State::authority;
                --p_;
            }
            break;

        case State::authority: {
            // The authority runs to the end of the host. Everything before its
            // last '@' is user information, earlier '@'s included; the first
            // ':' in it starts the password.
            std::size_t end = static_cast<std::size_t>(p_);
            while (end < in_.size() && !is_path_end(static_cast<unsigned char>(in_[end]))) ++end;
            const std::string_view authority = in_.substr(p_, end - p_);
            // In "a:b@c@h:1" the last '@' is at 5, so the user information is "a:b@c": username
            // "a", password "b@c" before encoding. The host state goes on from "h".
            const std::size_t at = authority.rfind('@');
            if (at != std::string_view::npos) {
                if (at + 1 == authority.size()) return fail(kMissingHost);
                const std::string_view userinfo = authority.substr(0, at);
                const std::size_t colon = userinfo.find(':');
                // Without a ':' `colon` is npos, and substr takes the whole user information as
                // the username.
                append_encoded(url_.username, userinfo.substr(0, colon), EncodeSet::userinfo);
                if (colon != std::string_view::npos) {
                    append_encoded(url_.password, userinfo.substr(colon + 1), EncodeSet::userinfo);
                }
                p_ += static_cast<std::ptrdiff_t>(at) + 1;
            }
            state_ = State::host;
            --p_;
            break;
        }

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
                // Up to the port's ':' (one outside brackets) or the host's end.
                auto brackets = [this](int b) {
                    if (b == '[') inside_brackets_ = true;
                    if (b == ']') inside_brackets_ = false;
                };
                // take_run does not show its first byte to the predicate, so a leading '[' has to
                // be noted here. Otherwise "[::1]" would be cut at its first ':'.
                brackets(c);
                buffer_ += take_run([&](int b) {
                    if ((b == ':' && !inside_brackets_) || is_path_end(b)) return true;
                    brackets(b);
                    return false;
                });
            }
            break;

        case State::port:
            if (is_digit(c)) {
                buffer_ += static_cast<char>(c);
            } else if (is_path_end(c)) {
                if (!buffer_.empty()) {
                    std::uint32_t port = 0;
                    for (char d : buffer_) {
                        // Capping at 65536 in each round keeps the product at 655360 or less, so a
                        // long row of digits cannot wrap around to a valid port. Leading zeros do
                        // no harm: "0080" is 80.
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
            // Present but empty, unlike an unset host; it stays so unless the base or the
            // file_host state supplies another.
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
                    // Looks from the current byte, which would be the drive's letter. "C:/x"
                    // discards the base path and gives "/C:/x"; "x" against "/a/b" gives "/a/x".
                    if (!starts_with_windows_drive_letter(from_here())) {
                        shorten_path(url_);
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
                    // For "/C:/a" the next '/' is at 3, so two characters, "C:", are taken. If
                    // there is no further '/', the huge count is clamped by substr and the rest is
                    // taken.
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
            // A special URL goes on to the path state even at the end of the input and so gets at
            // least "/". With another scheme the path may stay empty.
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
                    shorten_path(url_);
                    // A dot segment at the end still leaves a trailing slash: "/a/b/.." shrinks to
                    // "/a" and becomes "/a/". When a slash follows, the next segment brings its
                    // own, and adding one here would double it.
                    if (!slash) url_.path += '/';
                } else if (is_single_dot(buffer_)) {
                    if (!slash) url_.path += '/';
                } else {
                    if (file_ && url_.path.empty() && is_windows_drive_letter(buffer_)) {
                        buffer_[1] = ':';
                    }
                    // Empty segments are kept, so "/a//b" stays as it is and a trailing slash
                    // survives as a last, empty segment.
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
                // Takes the segment up to its end before the dot and drive letter tests above see
                // it.
                append_encoded(buffer_, take_run([this](int b) { return is_path_end(b); }),
                               EncodeSet::path);
            }
            break;

        case State::opaque_path:
            // There are no segments here, so '/' and ".." are plain text and nothing is resolved.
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
                // The query exists by now, since each transition to this state creates it. A bare
                // '?' therefore leaves an empty query, which differs from none.
                append_encoded(*url_.query, take_run([](int b) { return b == '#'; }),
                               special_ ? EncodeSet::special_query : EncodeSet::query);
            }
            break;

        case State::fragment:
            if (c != kEof) {
                // Nothing ends a fragment, so a further '#' or '?' belongs to it and one step
                // takes all the rest.
                append_encoded(*url_.fragment, take_run([](int) { return false; }),
                               EncodeSet::fragment);
            }
            break;
    }
    return {};
}

}  // namespace

Result<Url> Url::parse(std::string_view input, const Url* base) {
    // Declared here so that it outlives the parser, whose input may be a view into it.
    std::string storage;
    return Parser(clean_input(input, storage), base).run();
}

}  // namespace tamri
