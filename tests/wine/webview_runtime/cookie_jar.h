// The modelled browser process's cookies: answers set them, fetches send
// them, the cookie manager reads and adds them. Session cookies live only as
// long as a browser process runs, as in the runtime; persistent ones stay.
// Any thread.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "WebView2.h"

namespace standin {

struct StoredCookie {
    std::wstring name;
    std::wstring value;
    std::wstring domain;  // without a leading dot
    std::wstring path = L"/";
    bool host_only = true;  // no Domain attribute: this host only
    bool http_only = false;
    bool secure = false;
    COREWEBVIEW2_COOKIE_SAME_SITE_KIND same_site = COREWEBVIEW2_COOKIE_SAME_SITE_KIND_LAX;
    double expires = -1;  // seconds since 1970; -1: a session cookie
    bool session() const { return expires < 0; }
};

// The Cookie request header for `url`, empty when none applies.
std::wstring cookie_header_for(const std::wstring& url);
// One Set-Cookie header of an answer from `url`.
void take_set_cookie(const std::wstring& url, const std::wstring& header);
// The cookies a request to `url` would carry.
std::vector<StoredCookie> cookies_for(const std::wstring& url);
// Replaces the cookie of the same name, domain and path, or adds it.
void add_or_update_cookie(const StoredCookie& cookie);
// The browser process ended: its session cookies go with it.
void drop_session_cookies();

}  // namespace standin
