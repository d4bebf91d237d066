// The page's full screen: an element's requestFullscreen() or the page's
// exitFullscreen(), Escape while an element is full screen (which the
// runtime itself handles), and a new document, which never starts full
// screen. The runtime only tells the app that ContainsFullScreenElement
// changed; making the window full screen is the app's.
#include "webview.h"

namespace standin {

void WebView::page_full_screen(bool on) {
    record(std::string("page full screen ") + (on ? "on" : "off"));
    full_screen_is(on);
}

void WebView::user_presses_escape() {
    if (full_screen_) record("the runtime leaves full screen on Escape");
    full_screen_is(false);
}

void WebView::script_ran(const std::wstring& script) {
    // The one call of the page's that a script of the app's may make for it.
    if (script.find(L"document.exitFullscreen()") == std::wstring::npos) return;
    Ref<WebView> self(this);
    post([self] {
        if (self->closed()) return;
        record("the page's script leaves full screen");
        self->full_screen_is(false);
    });
}

void WebView::full_screen_is(bool on) {
    if (closed_ || full_screen_ == on) return;  // told only when it changes
    full_screen_ = on;
    record(std::string("ContainsFullScreenElementChanged ") + (on ? "1" : "0"));
    full_screen_changed_.raise([&](auto* h) { h->Invoke(this, nullptr); });
}

HRESULT WebView::get_ContainsFullScreenElement(BOOL* value) {
    if (HRESULT hr = usable("get_ContainsFullScreenElement"); FAILED(hr)) return hr;
    return give(value, full_screen_ ? TRUE : FALSE);
}

}  // namespace standin
