// The environment's versions 2 to 5: the browser process's end is modelled
// (the shell waits for it before it starts the web view again with other
// browser arguments), the rest answers `unmodelled`.
#pragma once

#include <string>

#include "event_args.h"
#include "webview_later_versions.h"

namespace standin {

class EnvironmentLaterVersions : public ICoreWebView2Environment5 {
  public:
#define STANDIN_LATER(Name, Params) STANDIN_UNMODELLED("Environment", Name, Params)
    STANDIN_LATER(CreateWebResourceRequest,
                  (LPCWSTR, LPCWSTR, IStream*, LPCWSTR, ICoreWebView2WebResourceRequest**))
    STANDIN_LATER(CreateCoreWebView2CompositionController,
                  (HWND, ICoreWebView2CreateCoreWebView2CompositionControllerCompletedHandler*))
    STANDIN_LATER(CreateCoreWebView2PointerInfo, (ICoreWebView2PointerInfo**))
    STANDIN_LATER(GetAutomationProviderForWindow, (HWND, IUnknown**))
#undef STANDIN_LATER
};

bool environment_version(REFIID riid);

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
