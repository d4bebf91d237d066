// Files dragged from another program and let go of over the page. A page
// that takes the drop gets the files; otherwise the runtime does what a
// browser tab does with a file dropped on it: it goes to the file's address,
// as a navigation the user started.
#include <string>

#include "webview.h"

namespace standin {
namespace {

// The address the runtime gives a dropped file: "file:///C:/a%20b.txt", or
// "file://server/share/x" for a network path.
std::wstring file_address(const std::wstring& path) {
    std::wstring rest = path;
    std::wstring address = L"file:///";
    if (rest.starts_with(L"\\\\")) {
        address = L"file://";
        rest = rest.substr(2);
    }
    const std::string bytes = narrow(rest);  // UTF-8
    static const char kHex[] = "0123456789ABCDEF";
    for (unsigned char c : bytes) {
        if (c == '\\') {
            address += L'/';
        } else if (c <= ' ' || c >= 0x7f || c == '%' || c == '#' || c == '?') {
            address += L'%';
            address += static_cast<wchar_t>(kHex[c >> 4]);
            address += static_cast<wchar_t>(kHex[c & 15]);
        } else {
            address += static_cast<wchar_t>(c);
        }
    }
    return address;
}

}  // namespace

void WebView::user_drops(const std::wstring& path, bool taken_by_page) {
    if (closed_) return;
    if (taken_by_page) {
        record("drop delivered " + narrow(path) + " to " + narrow(source_));
        return;
    }
    const std::wstring address = file_address(path);
    record("drop not taken by the page: the runtime goes to " + narrow(address));
    start(address, true, -1);
}

}  // namespace standin
