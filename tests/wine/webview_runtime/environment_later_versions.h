// The later versions of the environment, as far as the SDK's header goes:
// the environment answers for each and models the calls the shell makes
// (its own context menu entries); the rest answer `unmodelled`.
#pragma once

#include <algorithm>

#include "webview_later_versions.h"

namespace standin {

// True for the base environment's IID and for versions 2 to 9, the range EnvironmentLaterVersions
// implements. Each version extends the one before, so a QueryInterface that gets true can hand out
// the same pointer for all of them. IUnknown is not in the list and has to be matched separately.
inline bool environment_version(REFIID riid) {
    const IID* versions[] = {&IID_ICoreWebView2Environment,  &IID_ICoreWebView2Environment2,
                             &IID_ICoreWebView2Environment3, &IID_ICoreWebView2Environment4,
                             &IID_ICoreWebView2Environment5, &IID_ICoreWebView2Environment6,
                             &IID_ICoreWebView2Environment7, &IID_ICoreWebView2Environment8,
                             &IID_ICoreWebView2Environment9};
    return std::any_of(std::begin(versions), std::end(versions),
                       [&](const IID* iid) { return IsEqualIID(riid, *iid); });
}

// Stays abstract: IUnknown's methods, controller creation and CreateContextMenuItem, among others,
// are not overridden here, so the derived class has to supply them. Raising the base to a newer
// version means adding its methods here and its IID to environment_version.
class EnvironmentLaterVersions : public ICoreWebView2Environment9 {
  public:
// The parentheses around Params keep a list with commas as one macro argument.
#define STANDIN_LATER(Name, Params) STANDIN_UNMODELLED("Environment", Name, Params)
    STANDIN_LATER(CreateWebResourceRequest,
                  (LPCWSTR, LPCWSTR, IStream*, LPCWSTR, ICoreWebView2WebResourceRequest**))
    STANDIN_LATER(CreateCoreWebView2CompositionController,
                  (HWND, ICoreWebView2CreateCoreWebView2CompositionControllerCompletedHandler*))
    STANDIN_LATER(CreateCoreWebView2PointerInfo, (ICoreWebView2PointerInfo**))
    STANDIN_LATER(GetAutomationProviderForWindow, (HWND, IUnknown**))
    STANDIN_LATER(add_BrowserProcessExited,
                  (ICoreWebView2BrowserProcessExitedEventHandler*, EventRegistrationToken*))
    STANDIN_LATER(remove_BrowserProcessExited, (EventRegistrationToken))
    STANDIN_LATER(CreatePrintSettings, (ICoreWebView2PrintSettings**))
    STANDIN_LATER(get_UserDataFolder, (LPWSTR*))
    STANDIN_LATER(add_ProcessInfosChanged,
                  (ICoreWebView2ProcessInfosChangedEventHandler*, EventRegistrationToken*))
    STANDIN_LATER(remove_ProcessInfosChanged, (EventRegistrationToken))
    STANDIN_LATER(GetProcessInfos, (ICoreWebView2ProcessInfoCollection**))
#undef STANDIN_LATER
};

}  // namespace standin
