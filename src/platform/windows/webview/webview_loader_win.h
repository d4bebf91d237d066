// WebView2Loader.dll, which the build puts beside the program, loaded at run
// time: mingw-w64 cannot link the SDK's static loader library.
#pragma once

#include "base/result.h"
#include "platform/windows/webview/webview2_win.h"

namespace tamri::win {

struct WebViewLoader {
    decltype(&CreateCoreWebView2EnvironmentWithOptions) create_environment = nullptr;
    decltype(&GetAvailableCoreWebView2BrowserVersionString) browser_version = nullptr;
};

// Loads the DLL from the program's own folder, never from the search path,
// once per process; fails when it is not there or lacks the two functions.
Result<WebViewLoader> load_webview_loader();

}  // namespace tamri::win
