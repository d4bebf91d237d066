/*
 * Keeps one process-wide list of cookies and works out which of them a request to a given URL
 * carries. Set-Cookie headers and ready-made records both end in put, which replaces by name,
 * domain and path; lookups go through matching, which filters by host, path, secure scheme and
 * expiry. One mutex guards the list. The outer functions take it and the helpers do not, since a
 * std::mutex must not be locked twice by one thread.
 */
#include "cookie_jar.h"

#include <winhttp.h>

#include <algorithm>
#include <ctime>
#include <cwctype>
#include <mutex>

namespace standin {
namespace {

struct Address {
    bool secure = false;
    std::wstring host;
    std::wstring path;
};

// False when WinHTTP cannot parse the URL or a part does not fit its buffer. The host is
// lower-cased so that matching ignores its case; the path keeps its own.
bool parse(const std::wstring& url, Address& out) {
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    wchar_t host[256], path[4096];
    parts.lpszHostName = host;
    parts.dwHostNameLength = 256;
    parts.lpszUrlPath = path;
    parts.dwUrlPathLength = 4096;
    if (!WinHttpCrackUrl(url.c_str(), 0, 0, &parts)) return false;
    out.secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
    out.host = host;
    std::transform(out.host.begin(), out.host.end(), out.host.begin(), ::towlower);
    out.path = path[0] ? path : L"/";
    return true;
}

std::wstring trimmed(std::wstring text) {
    const auto space = [](wchar_t c) { return c == L' ' || c == L'\t'; };
    while (!text.empty() && space(text.back())) text.pop_back();
    std::size_t start = 0;
    while (start < text.size() && space(text[start])) ++start;
    return text.substr(start);
}

std::wstring lower(std::wstring text) {
    std::transform(text.begin(), text.end(), text.begin(), ::towlower);
    return text;
}

// The path a cookie without Path gets: the request's up to its last slash.
std::wstring default_path(const std::wstring& request_path) {
    // "/a/b" has its last slash at 2 and gives "/a"; "/a" has it at 0 and gives "/" rather than an
    // empty path.
    const std::size_t slash = request_path.rfind(L'/');
    return slash == 0 || slash == std::wstring::npos ? L"/" : request_path.substr(0, slash);
}

// Without host_only, subdomains match too, but only at a dot. For domain "b.test", host "a.b.test"
// has a dot at index 8 - 6 - 1 = 1 and matches; "ab.test" has 'a' at index 0 and does not.
bool domain_matches(const StoredCookie& c, const std::wstring& host) {
    if (c.host_only) return host == c.domain;
    return host == c.domain || (host.size() > c.domain.size() && host.ends_with(c.domain) &&
                                host[host.size() - c.domain.size() - 1] == L'.');
}

// The cookie's path must not be empty, as back() reads its last character. "/app" matches "/app"
// and "/app/x" but not "/apple", whose character at index 4 is no slash.
bool path_matches(const std::wstring& cookie_path, const std::wstring& request_path) {
    if (!request_path.starts_with(cookie_path)) return false;
    return request_path.size() == cookie_path.size() || cookie_path.back() == L'/' ||
           request_path[cookie_path.size()] == L'/';
}

bool expired(const StoredCookie& c) {
    // Session cookies hold a negative time, which would otherwise compare as long past.
    return !c.session() && c.expires <= static_cast<double>(std::time(nullptr));
}

struct Jar {
    std::mutex lock;
    std::vector<StoredCookie> cookies;
};

Jar& jar() {
    static Jar j;
    return j;
}

void put(std::vector<StoredCookie>& cookies, const StoredCookie& cookie) {
    std::erase_if(cookies, [&](const StoredCookie& c) {
        return c.name == cookie.name && c.domain == cookie.domain && c.path == cookie.path;
    });
    // An expired cookie is not stored after the erase, so putting one deletes the entry it
    // matches.
    if (!expired(cookie)) cookies.push_back(cookie);
}

// The caller holds the lock; the result is copies, usable after it is released.
std::vector<StoredCookie> matching(const std::vector<StoredCookie>& cookies, const Address& to) {
    std::vector<StoredCookie> out;
    for (const StoredCookie& c : cookies)
        if (domain_matches(c, to.host) && path_matches(c.path, to.path) &&
            (to.secure || !c.secure) && !expired(c))
            out.push_back(c);
    return out;
}

}  // namespace

std::wstring cookie_header_for(const std::wstring& url) {
    std::wstring header;
    for (const StoredCookie& c : cookies_for(url))
        header += (header.empty() ? L"" : L"; ") + c.name + L"=" + c.value;
    return header;
}

std::vector<StoredCookie> cookies_for(const std::wstring& url) {
    Address to;
    if (!parse(url, to)) return {};
    std::lock_guard hold(jar().lock);
    return matching(jar().cookies, to);
}

// The cookie starts with the answering URL's host and default path, which attributes then
// override. The jar is touched only after the whole header is read, so an early return leaves it
// unchanged.
void take_set_cookie(const std::wstring& url, const std::wstring& header) {
    Address from;
    if (!parse(url, from)) return;
    StoredCookie cookie;
    std::size_t at = header.find(L';');
    const std::wstring pair = header.substr(0, at);
    const std::size_t equals = pair.find(L'=');
    if (equals == std::wstring::npos) return;
    cookie.name = trimmed(pair.substr(0, equals));
    cookie.value = trimmed(pair.substr(equals + 1));
    if (cookie.name.empty()) return;
    cookie.domain = from.host;
    cookie.path = default_path(from.path);
    while (at != std::wstring::npos) {
        const std::size_t next = header.find(L';', at + 1);
        // After the last semicolon next is npos; the count is then huge and substr stops at the
        // header's end.
        const std::wstring attribute = header.substr(at + 1, next - at - 1);
        at = next;
        const std::size_t eq = attribute.find(L'=');
        const std::wstring key = lower(trimmed(attribute.substr(0, eq)));
        const std::wstring value =
            eq == std::wstring::npos ? L"" : trimmed(attribute.substr(eq + 1));
        if (key == L"path" && value.starts_with(L'/')) {
            cookie.path = value;
        } else if (key == L"domain" && !value.empty()) {
            std::wstring domain = lower(value.starts_with(L'.') ? value.substr(1) : value);
            StoredCookie probe;
            probe.domain = domain;
            probe.host_only = false;
            if (!domain_matches(probe, from.host)) return;  // another site's: refused
            cookie.domain = domain;
            cookie.host_only = false;
        } else if (key == L"httponly") {
            cookie.http_only = true;
        } else if (key == L"secure") {
            cookie.secure = true;
        } else if (key == L"samesite") {
            const std::wstring kind = lower(value);
            cookie.same_site = kind == L"strict" ? COREWEBVIEW2_COOKIE_SAME_SITE_KIND_STRICT
                               : kind == L"none" ? COREWEBVIEW2_COOKIE_SAME_SITE_KIND_NONE
                                                 : COREWEBVIEW2_COOKIE_SAME_SITE_KIND_LAX;
        } else if (key == L"max-age") {
            // Enough for the tests' engines: Max-Age only, no Expires dates.
            cookie.expires = static_cast<double>(std::time(nullptr)) + _wtof(value.c_str());
        }
    }
    std::lock_guard hold(jar().lock);
    // Max-Age=0 sets the expiry to now, which counts as expired, so such a header removes the
    // stored cookie.
    put(jar().cookies, cookie);
}

void add_or_update_cookie(const StoredCookie& cookie) {
    std::lock_guard hold(jar().lock);
    put(jar().cookies, cookie);
}

void drop_session_cookies() {
    std::lock_guard hold(jar().lock);
    std::erase_if(jar().cookies, [](const StoredCookie& c) { return c.session(); });
}

}  // namespace standin
