// A web view environment's browser arguments are fixed while its browser
// process runs: a new environment for the same profile with other arguments
// is refused until that process has ended. This waits for the end.
#pragma once

#include <functional>

#include "platform/windows/webview/com_win.h"

namespace tamri::win {

// Runs `then` on the UI thread once the browser process behind
// `environment` has ended (the caller closes its web views and lets go of
// the environment, after which the process ends by itself). Nothing here
// holds the environment. Fails, running nothing, where the runtime cannot
// tell the end.
HRESULT when_browser_process_ended(ICoreWebView2Environment* environment,
                                   std::function<void()> then);

}  // namespace tamri::win
