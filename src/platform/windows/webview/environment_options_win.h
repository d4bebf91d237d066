// The options the web view environment is created with, implemented by us
// (the SDK's own implementation needs WRL): the target runtime version and
// the registration of the shell's page scheme.
#pragma once

#include "platform/portable/graphics_mode.h"
#include "platform/windows/webview/com_win.h"

namespace tamri::win {

// Options registering kPageScheme as a scheme with an authority component
// (tamri://desktop.invalid/...), treated as a secure context like the pages
// of a real host, reachable only from its own pages.
// In the safe graphics mode the browser process starts without the GPU.
ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options(GraphicsMode graphics);

}  // namespace tamri::win
