/*
 * Hooks a one-shot handler to the environment's browser-process-exited event; the handler unhooks
 * itself, then runs the callback.
 */
#include "platform/windows/webview/browser_process_end_win.h"

#include <memory>

namespace tamri::win {

HRESULT when_browser_process_ended(ICoreWebView2Environment* environment,
                                   std::function<void()> then) {
    auto with_end =
        ComPtr<ICoreWebView2Environment>(environment).query<ICoreWebView2Environment5>();
    if (!with_end) return E_NOINTERFACE;
    // The handler is built before add_BrowserProcessExited fills in the token, so both share one
    // token object; a copy captured by value would still be zero when the handler unhooks itself.
    auto token = std::make_shared<EventRegistrationToken>();
    auto handler = make_handler<ICoreWebView2BrowserProcessExitedEventHandler>(
        [token, then = std::move(then)](ICoreWebView2Environment* sender,
                                        ICoreWebView2BrowserProcessExitedEventArgs*) {
            // Once: the next environment's process is none of this one's.
            if (auto ended =
                    ComPtr<ICoreWebView2Environment>(sender).query<ICoreWebView2Environment5>())
                ended->remove_BrowserProcessExited(*token);
            then();
            return S_OK;
        });
    return with_end->add_BrowserProcessExited(handler.get(), token.get());
}

}  // namespace tamri::win
