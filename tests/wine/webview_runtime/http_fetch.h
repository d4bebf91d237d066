// http(s) pages really fetched, so that the server sees each request the
// web view would make. Blocking: called on a worker thread of its own.
#pragma once

#include <windows.h>

#include <string>

namespace standin {

struct FetchResult {
    bool reached = false;  // an answer came; otherwise `error` says why not
    DWORD error = 0;
    bool timed_out = false;
    int status = 0;
    std::wstring location;  // of a redirect, absolute
    std::string body;
};

// One GET without following redirects, with the browser's cookies (see
// cookie_jar.h).
FetchResult fetch(const std::wstring& url);

}  // namespace standin
