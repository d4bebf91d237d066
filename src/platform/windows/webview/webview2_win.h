// The web view SDK's header as mingw-w64 can use it. The SDK defines an IID
// constant for each interface but no __uuidof for mingw, so the interfaces
// this code asks for or implements get theirs here, one line each.
#pragma once

#include <objbase.h>
#include <windows.h>

#include "WebView2.h"

namespace tamri::win {

// Maps an interface type to its IID at compile time, so that templates can name the IID from the
// type alone. The general form has no body: a type without a specialization still compiles where
// it is used and fails only when the program is linked.
template <class T>
const IID& iid_of();

// Pastes IID_ before the name, so ICoreWebView2_4 returns a reference to IID_ICoreWebView2_4; the
// argument must therefore be the bare interface name. A full specialization is an ordinary
// function, so it needs `inline` to be defined in every source file that includes this header.
#define TAMRI_WEBVIEW2_IID(I) \
    template <>               \
    inline const IID& iid_of<I>() { return IID_##I; }

// Each interface may appear once, as a second entry would be a redefinition. A numbered interface
// has an IID of its own and needs its own entry: ICoreWebView2_4 is what the window queries for
// before it listens for frames and downloads.
TAMRI_WEBVIEW2_IID(ICoreWebView2_4)
TAMRI_WEBVIEW2_IID(ICoreWebView2_11)
TAMRI_WEBVIEW2_IID(ICoreWebView2_24)
TAMRI_WEBVIEW2_IID(ICoreWebView2_27)
TAMRI_WEBVIEW2_IID(ICoreWebView2AcceleratorKeyPressedEventArgs2)
TAMRI_WEBVIEW2_IID(ICoreWebView2AcceleratorKeyPressedEventHandler)
TAMRI_WEBVIEW2_IID(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler)
TAMRI_WEBVIEW2_IID(ICoreWebView2ContainsFullScreenElementChangedEventHandler)
TAMRI_WEBVIEW2_IID(ICoreWebView2ContextMenuRequestedEventHandler)
TAMRI_WEBVIEW2_IID(ICoreWebView2Controller)
TAMRI_WEBVIEW2_IID(ICoreWebView2Controller2)
TAMRI_WEBVIEW2_IID(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler)
TAMRI_WEBVIEW2_IID(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler)
TAMRI_WEBVIEW2_IID(ICoreWebView2CustomItemSelectedEventHandler)
TAMRI_WEBVIEW2_IID(ICoreWebView2CustomSchemeRegistration)
TAMRI_WEBVIEW2_IID(ICoreWebView2DownloadStartingEventHandler)
TAMRI_WEBVIEW2_IID(ICoreWebView2Environment9)
TAMRI_WEBVIEW2_IID(ICoreWebView2EnvironmentOptions)
TAMRI_WEBVIEW2_IID(ICoreWebView2EnvironmentOptions4)
TAMRI_WEBVIEW2_IID(ICoreWebView2ExecuteScriptCompletedHandler)
TAMRI_WEBVIEW2_IID(ICoreWebView2Frame2)
TAMRI_WEBVIEW2_IID(ICoreWebView2FrameCreatedEventHandler)
TAMRI_WEBVIEW2_IID(ICoreWebView2FrameWebMessageReceivedEventHandler)
TAMRI_WEBVIEW2_IID(ICoreWebView2NavigationCompletedEventArgs2)
TAMRI_WEBVIEW2_IID(ICoreWebView2NavigationCompletedEventHandler)
TAMRI_WEBVIEW2_IID(ICoreWebView2NavigationStartingEventHandler)
TAMRI_WEBVIEW2_IID(ICoreWebView2NewWindowRequestedEventHandler)
TAMRI_WEBVIEW2_IID(ICoreWebView2NotificationCloseRequestedEventHandler)
TAMRI_WEBVIEW2_IID(ICoreWebView2NotificationReceivedEventHandler)
TAMRI_WEBVIEW2_IID(ICoreWebView2PermissionRequestedEventArgs3)
TAMRI_WEBVIEW2_IID(ICoreWebView2PermissionRequestedEventHandler)
TAMRI_WEBVIEW2_IID(ICoreWebView2ProcessFailedEventHandler)
TAMRI_WEBVIEW2_IID(ICoreWebView2ScreenCaptureStartingEventHandler)
TAMRI_WEBVIEW2_IID(ICoreWebView2ScriptDialogOpeningEventHandler)
TAMRI_WEBVIEW2_IID(ICoreWebView2Settings)
TAMRI_WEBVIEW2_IID(ICoreWebView2WebMessageReceivedEventHandler)
TAMRI_WEBVIEW2_IID(ICoreWebView2WebResourceRequestedEventHandler)
TAMRI_WEBVIEW2_IID(ICoreWebView2ZoomFactorChangedEventHandler)

#undef TAMRI_WEBVIEW2_IID

}  // namespace tamri::win
