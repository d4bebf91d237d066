/*
 * Fetches one page with a synchronous WinHTTP GET and returns what came back as a FetchResult.
 * Redirects aren't followed: the address from the Location header is returned and the caller
 * decides. Cookies go through the jar in both directions: cookie_header_for supplies the request's
 * and take_set_cookie gets the response's. A fetch that fails before the response arrives returns
 * early with error filled in, without setting reached.
 */
#include "http_fetch.h"

#include <winhttp.h>

#include <mutex>

#include "cookie_jar.h"

namespace standin {
namespace {

// Closes its handle at the end of the scope, on the early returns too. Copying is deleted because
// two copies would close one handle twice.
class Handle {
  public:
    explicit Handle(HINTERNET h = nullptr) : h_(h) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (h_) WinHttpCloseHandle(h_);
    }
    HINTERNET get() const { return h_; }
    explicit operator bool() const { return h_ != nullptr; }

  private:
    HINTERNET h_;
};

// One session for the process; cookies are the jar's, which ends its
// session cookies with the modelled browser process, not WinHTTP's own.
HINTERNET session() {
    static HINTERNET s = WinHttpOpen(L"webview-standin", WINHTTP_ACCESS_TYPE_NO_PROXY,
                                     WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
    return s;
}

// The header's `index`th occurrence; empty when there is none.
std::wstring header(HINTERNET request, DWORD query, DWORD index = 0) {
    DWORD size = 0, at = index;
    WinHttpQueryHeaders(request, query, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &size, &at);
    // The first call only asks for the size in bytes, so failing with this error is the expected
    // outcome.
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return {};
    std::wstring value(size / sizeof(wchar_t), L'\0');
    // WinHttpQueryHeaders may have moved the index on, so it is set again.
    at = index;
    if (!WinHttpQueryHeaders(request, query, WINHTTP_HEADER_NAME_BY_INDEX, value.data(), &size,
                             &at))
        return {};
    // The size now leaves out the terminating null: for /a the buffer had 3 characters, and 2
    // remain.
    value.resize(size / sizeof(wchar_t));
    return value;
}

}  // namespace

FetchResult fetch(const std::wstring& url) {
    // Callers on other threads wait here for the whole fetch, timeouts included.
    static std::mutex one_at_a_time;
    std::lock_guard lock(one_at_a_time);
    FetchResult result;
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    wchar_t scheme[16], host[256], path[4096], extra[4096];
    parts.lpszScheme = scheme;
    parts.dwSchemeLength = 16;
    parts.lpszHostName = host;
    parts.dwHostNameLength = 256;
    parts.lpszUrlPath = path;
    parts.dwUrlPathLength = 4096;
    parts.lpszExtraInfo = extra;
    parts.dwExtraInfoLength = 4096;
    if (!WinHttpCrackUrl(url.c_str(), 0, 0, &parts) || !session()) {
        result.error = GetLastError();
        return result;
    }
    const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
    Handle connection(WinHttpConnect(session(), host, parts.nPort, 0));
    std::wstring target = std::wstring(path) + extra;
    // Declared after connection and so closed before it.
    Handle request(connection
                       ? WinHttpOpenRequest(connection.get(), L"GET", target.c_str(), nullptr,
                                            WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                            secure ? WINHTTP_FLAG_SECURE : 0)
                       : nullptr);
    if (!request) {
        result.error = GetLastError();
        return result;
    }
    DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    WinHttpSetOption(request.get(), WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof never);
    DWORD no_cookies = WINHTTP_DISABLE_COOKIES;
    WinHttpSetOption(request.get(), WINHTTP_OPTION_DISABLE_FEATURE, &no_cookies, sizeof no_cookies);
    WinHttpSetTimeouts(request.get(), 10000, 10000, 10000, 30000);
    const std::wstring cookies = cookie_header_for(url);
    const std::wstring headers = cookies.empty() ? L"" : L"Cookie: " + cookies + L"\r\n";
    // A length of -1 lets WinHTTP measure the null-terminated header text.
    if (!WinHttpSendRequest(
            request.get(), headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
            headers.empty() ? 0 : static_cast<DWORD>(-1), WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
        !WinHttpReceiveResponse(request.get(), nullptr)) {
        result.error = GetLastError();
        result.timed_out = result.error == ERROR_WINHTTP_TIMEOUT;
        return result;
    }
    DWORD status = 0, size = sizeof status;
    WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                        WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
    // A response can carry several Set-Cookie headers; the first empty result ends the loop.
    for (DWORD i = 0;; ++i) {
        const std::wstring set = header(request.get(), WINHTTP_QUERY_SET_COOKIE, i);
        if (set.empty()) break;
        take_set_cookie(url, set);
    }
    result.reached = true;
    result.status = static_cast<int>(status);
    std::wstring location = header(request.get(), WINHTTP_QUERY_LOCATION);
    // A bare path is completed from the request: /b, fetched over http from host h on port 8080,
    // gets http, h and :8080 put in front. The port is written even when it is the default one.
    if (!location.empty() && location[0] == L'/') {
        location =
            std::wstring(scheme) + L"://" + host + L":" + std::to_wstring(parts.nPort) + location;
    }
    result.location = location;
    for (;;) {
        char buffer[8192];
        DWORD n = 0;
        if (!WinHttpReadData(request.get(), buffer, sizeof buffer, &n) || n == 0) break;
        result.body.append(buffer, n);
        // Checked after appending, so the body can pass 4194304 bytes by up to 8192.
        if (result.body.size() > (4u << 20)) break;  // a page model needs no more
    }
    return result;
}

}  // namespace standin
