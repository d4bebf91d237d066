#include "platform/windows/webview/page_full_screen_win.h"

#include <utility>

namespace tamri::win {

void watch_page_full_screen(ICoreWebView2* view, std::function<void(bool)> changed) {
    EventRegistrationToken token{};
    view->add_ContainsFullScreenElementChanged(
        make_handler<ICoreWebView2ContainsFullScreenElementChangedEventHandler>(
            [changed = std::move(changed)](ICoreWebView2* sender, IUnknown*) {
                BOOL full = FALSE;
                if (SUCCEEDED(sender->get_ContainsFullScreenElement(&full))) changed(full != FALSE);
                return S_OK;
            })
            .get(),
        &token);
}

void ask_page_to_leave_full_screen(ICoreWebView2* view) {
    // Only where an element is full screen: otherwise the page would see a
    // refused promise it never asked for.
    view->ExecuteScript(L"document.fullscreenElement && document.exitFullscreen().catch(() => {});",
                        nullptr);
}

}  // namespace tamri::win
