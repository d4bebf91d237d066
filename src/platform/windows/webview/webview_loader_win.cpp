/*
 * Loads the web view loader DLL by its full path beside the running executable and looks up two
 * exports as typed function pointers. The first call's outcome is kept and handed to later
 * callers.
 */
#include "platform/windows/webview/webview_loader_win.h"

#include <string>

namespace tamri::win {
namespace {

constexpr wchar_t kLoaderFile[] = L"WebView2Loader.dll";

// Returns the folder with its trailing separator, or empty on failure. A result equal to the
// buffer size means the path was cut, so the buffer doubles, from 260 to 520 and on.
std::wstring program_folder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

template <class F>
F function(HMODULE dll, const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(dll, name)));
}

}  // namespace

Result<WebViewLoader> load_webview_loader() {
    // A failure is kept too, so putting the DLL in place later helps only after a restart.
    static const Result<WebViewLoader> loaded = []() -> Result<WebViewLoader> {
        std::wstring folder = program_folder();
        // An empty folder would leave a bare file name, which Windows looks up along its search
        // path.
        if (folder.empty()) return fail("cannot determine the program's folder");
        // Kept loaded for the life of the process: the web view calls into it.
        HMODULE dll = LoadLibraryExW((folder + kLoaderFile).c_str(), nullptr,
                                     LOAD_WITH_ALTERED_SEARCH_PATH);
        if (!dll) return fail("WebView2Loader.dll is missing beside the program");
        WebViewLoader l;
        l.create_environment = function<decltype(l.create_environment)>(
            dll, "CreateCoreWebView2EnvironmentWithOptions");
        l.browser_version = function<decltype(l.browser_version)>(
            dll, "GetAvailableCoreWebView2BrowserVersionString");
        if (!l.create_environment || !l.browser_version)
            return fail("WebView2Loader.dll beside the program is not a usable web view loader");
        return l;
    }();
    return loaded;
}

}  // namespace tamri::win
