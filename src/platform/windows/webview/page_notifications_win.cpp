/*
 * Passes notifications from the engine's page to tray balloons and reports back to the page what
 * became of them. Each one received is filed in notifications_ under a fresh key and, if its
 * origin is the engine's, offered to balloons_, which calls back to show or hide a balloon, to set
 * a timer, and to tell of a click or an end. The key alone links the page's object to its balloon.
 * Entries leave through forget, whichever side ended them. attach has to succeed before decide
 * grants anything.
 */
#include "platform/windows/webview/page_notifications_win.h"

#include <chrono>
#include <string>
#include <utility>

#include "platform/portable/local_listeners.h"
#include "platform/windows/tray_balloon_win.h"
#include "platform/windows/wide_text_win.h"

namespace tamri::win {
namespace {

// `get` points to one of the notification's string getters, so title and body share this code; a
// failed call gives an empty string.
std::string text_of(ICoreWebView2Notification* n,
                    HRESULT (STDMETHODCALLTYPE ICoreWebView2Notification::*get)(LPWSTR*)) {
    CoTaskString text;
    if (FAILED((n->*get)(text.put()))) return {};
    return from_wide(text.view());
}

}  // namespace

PageNotifications::PageNotifications(HWND window, EnginePort engine_port,
                                     std::function<void()> bring_back)
    : window_(window),
      engine_port_(std::move(engine_port)),
      bring_back_(std::move(bring_back)),
      balloons_({.show =
                     [this](Key key, const std::string& title, const std::string& body) {
                         // The page hears of the showing only after the balloon call succeeds; on
                         // false nothing is reported.
                         if (!show_page_balloon(key, title, body)) return false;
                         show_reported(key);
                         return true;
                     },
                 .hide = [](Key key) { hide_page_balloon(key); },
                 .wake_after =
                     [this](std::chrono::milliseconds wait) {
                         // The object's address is the timer id, so a new wait replaces a pending
                         // one instead of running beside it.
                         SetTimer(window_, reinterpret_cast<UINT_PTR>(this),
                                  static_cast<UINT>(wait.count()), &PageNotifications::on_timer);
                     }},
                {.clicked = [this](Key key) { clicked(key); },
                 .closed = [this](Key key) { closed(key); }}) {
    listen_to_page_balloons([this](Key key, BalloonEnd end) {
        if (end == BalloonEnd::clicked)
            balloons_.balloon_clicked(key);
        else
            balloons_.balloon_gone(key);
    });
}

PageNotifications::~PageNotifications() {
    // The listener and the timer both hold a bare pointer to this object, so both are ended before
    // its members go.
    listen_to_page_balloons({});
    KillTimer(window_, reinterpret_cast<UINT_PTR>(this));
}

void CALLBACK PageNotifications::on_timer(HWND window, UINT, UINT_PTR id, DWORD) {
    KillTimer(window, id);
    reinterpret_cast<PageNotifications*>(id)->balloons_.release(
        OneBalloonNotifications::Clock::now());
}

bool PageNotifications::decide(ICoreWebView2PermissionRequestedEventArgs* args) const {
    COREWEBVIEW2_PERMISSION_KIND kind = COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION;
    if (FAILED(args->get_PermissionKind(&kind)) ||
        kind != COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS)
        return false;
    // The address is the asking frame's own, so a frame of another origin
    // inside the engine's page is judged by its own origin.
    CoTaskString uri;
    args->get_Uri(uri.put());
    const bool allowed = handed_to_us_ && from_engine_origin(from_wide(uri.view()), engine_port_());
    args->put_State(allowed ? COREWEBVIEW2_PERMISSION_STATE_ALLOW
                            : COREWEBVIEW2_PERMISSION_STATE_DENY);
    return true;
}

void PageNotifications::attach(ICoreWebView2* view) {
    auto with_notifications = ComPtr<ICoreWebView2>(view).query<ICoreWebView2_24>();
    if (!with_notifications) return;
    EventRegistrationToken token{};
    handed_to_us_ = SUCCEEDED(with_notifications->add_NotificationReceived(
        make_handler<ICoreWebView2NotificationReceivedEventHandler>(
            [this](ICoreWebView2*, ICoreWebView2NotificationReceivedEventArgs* args) {
                received(args);
                return S_OK;
            })
            .get(),
        &token));
}

void PageNotifications::received(ICoreWebView2NotificationReceivedEventArgs* args) {
    // Ours, always: the web view's own notification would name the runtime,
    // not the product.
    args->put_Handled(TRUE);
    ComPtr<ICoreWebView2Notification> page;
    if (FAILED(args->get_Notification(page.put())) || !page) return;
    // Keys count up from 1, so a late balloon event for an ended notification finds no entry
    // rather than a newer one's.
    const Key key = ++next_key_;
    Shown& shown = notifications_[key];
    shown.page = page;
    page->add_CloseRequested(make_handler<ICoreWebView2NotificationCloseRequestedEventHandler>(
                                 [this, key](ICoreWebView2Notification*, IUnknown*) {
                                     // The page asked for this end, so the handler itself sends no
                                     // ReportClosed; forget does nothing if the entry has already
                                     // gone.
                                     balloons_.page_closed(key);
                                     forget(key);
                                     return S_OK;
                                 })
                                 .get(),
                             &shown.close_token);
    // Only the engine's origin was granted; one of its port before a
    // restart is someone else's now.
    CoTaskString origin;
    args->get_SenderOrigin(origin.put());
    if (!from_engine_origin(from_wide(origin.view()), engine_port_())) {
        // Not yet offered to balloons_, so it is ended directly: reported_shown is still false,
        // and closed sends ReportShown, then ReportClosed, and drops the entry.
        closed(key);
        return;
    }
    balloons_.offer(key, text_of(page.get(), &ICoreWebView2Notification::get_Title),
                    text_of(page.get(), &ICoreWebView2Notification::get_Body),
                    OneBalloonNotifications::Clock::now());
}

void PageNotifications::show_reported(Key key) {
    auto it = notifications_.find(key);
    // Reached when a balloon shows and again from closed; the flag keeps ReportShown to one call
    // per notification.
    if (it == notifications_.end() || it->second.reported_shown) return;
    it->second.reported_shown = true;
    it->second.page->ReportShown();
}

void PageNotifications::clicked(Key key) {
    if (bring_back_) bring_back_();
    // A click leaves the entry in place, to be removed by closed or by the page's own request.
    auto it = notifications_.find(key);
    if (it != notifications_.end()) it->second.page->ReportClicked();
}

// The web view takes a close only of one it was told was shown: one dropped
// from a burst is shown and closed at once, so its page hears it end.
void PageNotifications::closed(Key key) {
    auto it = notifications_.find(key);
    if (it == notifications_.end()) return;
    show_reported(key);
    it->second.page->ReportClosed();
    forget(key);
}

void PageNotifications::forget(Key key) {
    auto it = notifications_.find(key);
    if (it == notifications_.end()) return;
    // Erasing destroys the entry, so the page object is moved out and the token copied first: both
    // are needed to remove the handler.
    ComPtr<ICoreWebView2Notification> page = std::move(it->second.page);
    const EventRegistrationToken token = it->second.close_token;
    notifications_.erase(it);
    page->remove_CloseRequested(token);
}

}  // namespace tamri::win
