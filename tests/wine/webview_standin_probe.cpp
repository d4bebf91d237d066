// Drives the stand-in web view runtime directly, the way a faulty program
// would, so that its verdict can be shown to catch what it is there for:
//   webview-standin-probe clean        an environment made and released
//   webview-standin-probe leak         an environment never released
//   webview-standin-probe off-thread   an environment used from another thread
// Prints whether the completion came inside the creating call or later.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cwchar>
#include <thread>

#include "WebView2.h"

namespace {

class Completed final : public ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler {
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (IsEqualIID(riid, IID_IUnknown) ||
            IsEqualIID(riid, IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler)) {
            *out = this;
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }  // lives on the stack
    HRESULT STDMETHODCALLTYPE Invoke(HRESULT result, ICoreWebView2Environment* created) override {
        done = true;
        inside_call = calling;
        if (SUCCEEDED(result) && created) {
            environment = created;
            environment->AddRef();
        }
        return S_OK;
    }
    std::atomic<ULONG> refs{1};
    bool calling = false, done = false, inside_call = false;
    ICoreWebView2Environment* environment = nullptr;
};

using Create =
    HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                             ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) return 2;
    const std::wstring mode = argv[1];
    HMODULE dll = LoadLibraryW(L"WebView2Loader.dll");
    auto create = dll ? reinterpret_cast<Create>(reinterpret_cast<void*>(
                            GetProcAddress(dll, "CreateCoreWebView2EnvironmentWithOptions")))
                      : nullptr;
    if (!create) return 3;
    Completed handler;
    handler.calling = true;
    HRESULT hr = create(nullptr, nullptr, nullptr, &handler);
    handler.calling = false;
    if (FAILED(hr)) return 4;
    MSG msg;
    while (!handler.done && GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    std::printf("completed %s\n", handler.inside_call ? "inside the call" : "later");
    if (!handler.environment) return 5;
    if (mode == L"off-thread") {
        std::thread([&] {
            LPWSTR version = nullptr;
            handler.environment->get_BrowserVersionString(&version);
            CoTaskMemFree(version);
        }).join();
    }
    if (mode != L"leak") handler.environment->Release();
    std::fflush(stdout);
    return 0;
}
