// The later versions of the environment, as far as the SDK's header goes:
// the environment answers for each and models the calls the shell makes
// (its own context menu entries, the browser process's end, which the
// shell waits for before it starts the web view again with other browser
// arguments); the rest answer `unmodelled`.
#pragma once

#include <algorithm>

#include <string>

#include "event_args.h"
#include "webview_later_versions.h"

namespace standin {

inline bool environment_version(REFIID riid) {
    const IID* versions[] = {&IID_ICoreWebView2Environment,  &IID_ICoreWebView2Environment2,
                             &IID_ICoreWebView2Environment3, &IID_ICoreWebView2Environment4,
                             &IID_ICoreWebView2Environment5, &IID_ICoreWebView2Environment6,
                             &IID_ICoreWebView2Environment7, &IID_ICoreWebView2Environment8,
                             &IID_ICoreWebView2Environment9};
    return std::any_of(std::begin(versions), std::end(versions),
                       [&](const IID* iid) { return IsEqualIID(riid, *iid); });
}

class EnvironmentLaterVersions : public ICoreWebView2Environment9 {
  public:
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

class BrowserProcessExitedArgs final : public ICoreWebView2BrowserProcessExitedEventArgs {
  public:
    explicit BrowserProcessExitedArgs(COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND kind)
        : counted_("BrowserProcessExitedArgs"), kind_(kind) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        return query(
            this, riid, out,
            {{&IID_IUnknown, this}, {&IID_ICoreWebView2BrowserProcessExitedEventArgs, this}});
    }
    STANDIN_REFCOUNT
    HRESULT STDMETHODCALLTYPE
    get_BrowserProcessExitKind(COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND* kind) override {
        STANDIN_ENTER("get_BrowserProcessExitKind");
        return give(kind, kind_);
    }
    HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* id) override {
        STANDIN_ENTER("get_BrowserProcessId");
        return give(id, GetCurrentProcessId());
    }

  private:
    ~BrowserProcessExitedArgs() = default;
    Counted counted_;
    COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND kind_;
};

// A browser process runs for every environment until it ends: a new
// environment asked for with other browser arguments while one runs is
// refused, as the runtime refuses one for the same user data folder.
bool other_browser_process_runs(const std::wstring& arguments);
class Environment;
void browser_process_started(Environment* environment);
void browser_process_gone(Environment* environment);

}  // namespace standin
