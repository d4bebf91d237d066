#include "event_args.h"

namespace standin {
namespace {

// The sizes are compared first because this form of std::equal would otherwise read past the end
// of a shorter b.
bool same_name(std::wstring_view a, std::wstring_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](wchar_t x, wchar_t y) { return towlower(x) == towlower(y); });
}

// For " text/html " b is 1 and e is 9, giving the 9 characters between; text of blanks alone gives
// an empty string.
std::wstring trim(std::wstring_view s) {
    size_t b = s.find_first_not_of(L" \t"), e = s.find_last_not_of(L" \t");
    return b == std::wstring_view::npos ? std::wstring() : std::wstring(s.substr(b, e - b + 1));
}

}  // namespace

// Accepts lines ending in CRLF or LF, and a last line with no ending. Only the first colon splits,
// so "Host: a:80" becomes "Host" and "a:80"; lines without a colon are skipped.
Ref<HttpHeaders> HttpHeaders::parse(std::wstring_view text) {
    auto headers = Ref<HttpHeaders>::adopt(new HttpHeaders);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(L'\n', start);
        std::wstring_view line =
            text.substr(start, end == std::wstring_view::npos ? end : end - start);
        if (!line.empty() && line.back() == L'\r') line.remove_suffix(1);
        if (size_t colon = line.find(L':'); colon != std::wstring_view::npos)
            headers->headers_.emplace_back(trim(line.substr(0, colon)),
                                           trim(line.substr(colon + 1)));
        if (end == std::wstring_view::npos) break;
        start = end + 1;
    }
    return headers;
}

std::optional<std::wstring> HttpHeaders::find(std::wstring_view name) const {
    for (const auto& [n, v] : headers_) {
        if (same_name(n, name)) return v;
    }
    return std::nullopt;
}

HRESULT HttpHeaders::GetHeader(LPCWSTR name, LPWSTR* value) {
    STANDIN_ENTER("GetHeader");
    if (!name || !value) return E_INVALIDARG;
    auto found = find(name);
    if (!found) return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    return copy_out(*found, value);
}

HRESULT HttpHeaders::Contains(LPCWSTR name, BOOL* value) {
    STANDIN_ENTER("Contains");
    if (!name || !value) return E_INVALIDARG;
    *value = find(name).has_value();
    return S_OK;
}

HRESULT HttpHeaders::SetHeader(LPCWSTR name, LPCWSTR value) {
    STANDIN_ENTER("SetHeader");
    if (!name || !value) return E_INVALIDARG;
    // Drops every header of that name, so exactly one remains afterwards, placed at the end of the
    // list.
    RemoveHeader(name);
    headers_.emplace_back(name, value);
    return S_OK;
}

HRESULT HttpHeaders::RemoveHeader(LPCWSTR name) {
    STANDIN_ENTER("RemoveHeader");
    if (!name) return E_INVALIDARG;
    std::erase_if(headers_, [&](const auto& h) { return same_name(h.first, name); });
    return S_OK;
}

// Leaves earlier headers of the same name in place, so GetHeader goes on returning the older
// value.
HRESULT HttpHeaders::AppendHeader(LPCWSTR name, LPCWSTR value) {
    STANDIN_ENTER("AppendHeader");
    if (!name || !value) return E_INVALIDARG;
    headers_.emplace_back(name, value);
    return S_OK;
}

// Rewinds first, since the stream may have been read or written before; it is left at its end
// afterwards.
std::string WebResourceResponse::body() const {
    std::string out;
    if (!content_) return out;
    LARGE_INTEGER zero{};
    content_->Seek(zero, STREAM_SEEK_SET, nullptr);
    char buffer[8192];
    for (;;) {
        ULONG n = 0;
        HRESULT hr = content_->Read(buffer, sizeof buffer, &n);
        // Bytes are kept before the result is checked, so a read that fails partway still
        // contributes what it delivered.
        if (n) out.append(buffer, n);
        if (FAILED(hr) || n == 0) break;
    }
    return out;
}

HRESULT WebResourceRequestedArgs::put_Response(ICoreWebView2WebResourceResponse* response) {
    STANDIN_ENTER("put_Response");
    // Only responses this runtime made, as with the real one.
    WebResourceResponse* ours = nullptr;
    // Null is accepted and clears a response set earlier; a foreign object is refused and leaves
    // the earlier one in place.
    if (response) {
        ours = dynamic_cast<WebResourceResponse*>(response);
        if (!ours) return E_INVALIDARG;
    }
    response_ = Ref<WebResourceResponse>(ours);
    return S_OK;
}

}  // namespace standin
