/*
 * Takes a page's notification from the permission question to the app's handlers and records what
 * becomes of it. page_notifies looks up the answer its origin was given, raises
 * PermissionRequested where there is none, and once there is an answer goes on to
 * deliver_notification, which makes a numbered Notification and raises NotificationReceived. The
 * answers by origin and the live notifications by number sit in two static maps without a lock,
 * shared by the views of the process and meant for the UI thread. The app's reports and the page's
 * close meet in the flags of the Notification, which decide what is still accepted.
 */
#include "notifications.h"

#include <map>

#include "webview.h"

namespace standin {
namespace {

// Plain pointers that hold no reference: the constructor enters the object and the destructor
// takes it out, so an entry lasts as long as its object and does not prolong its life.
std::map<int, Notification*>& live_notifications() {
    static std::map<int, Notification*> live;  // UI thread only
    return live;
}

// What each origin was answered, kept for the profile's life as the runtime
// keeps it; undecided ones ask again.
std::map<std::wstring, COREWEBVIEW2_PERMISSION_STATE>& decisions() {
    // Keyed by the text of origin_of, so two pages of one host share an answer. Looking up an
    // unknown origin with [] adds it with the value zero, which is the DEFAULT state and counts as
    // undecided.
    static std::map<std::wstring, COREWEBVIEW2_PERMISSION_STATE> decided;  // UI thread only
    return decided;
}

const char* state_name(COREWEBVIEW2_PERMISSION_STATE state) {
    switch (state) {
        case COREWEBVIEW2_PERMISSION_STATE_ALLOW:
            return "allow";
        case COREWEBVIEW2_PERMISSION_STATE_DENY:
            return "deny";
        default:
            return "default";
    }
}

}  // namespace

std::wstring origin_of(const std::wstring& uri) {
    const size_t scheme_end = uri.find(L"://");
    // Addresses such as about:blank have no "://" and share the one key "null".
    if (scheme_end == std::wstring::npos) return L"null";
    const size_t end = uri.find_first_of(L"/?#", scheme_end + 3);
    return uri.substr(0, end);
}

void page_closes_notification(int number) {
    auto it = live_notifications().find(number);
    if (it == live_notifications().end()) {
        record("no notification " + std::to_string(number) + " to close");
        return;
    }
    it->second->page_closes();
}

// --- Notification ------------------------------------------------------------

Notification::Notification(int number, std::wstring title, std::wstring body)
    : counted_("Notification"), number_(number), title_(std::move(title)), body_(std::move(body)) {
    live_notifications()[number_] = this;
}

Notification::~Notification() {
    live_notifications().erase(number_);
}

HRESULT Notification::add_CloseRequested(ICoreWebView2NotificationCloseRequestedEventHandler* h,
                                         EventRegistrationToken* t) {
    STANDIN_ENTER("add_CloseRequested");
    return close_requested_.add(h, t);
}

HRESULT Notification::remove_CloseRequested(EventRegistrationToken t) {
    STANDIN_ENTER("remove_CloseRequested");
    return close_requested_.remove(t);
}

// The runtime refuses a report on a notification the app did not take, or
// one it never said it showed.
HRESULT Notification::reportable(const char* method) {
    STANDIN_ENTER(method);
    // Set through put_Handled(TRUE) on the event's arguments, so the app has to do that before its
    // first report.
    if (!handled_) {
        fault(std::string("Notification::") + method + " on a notification not handled");
        return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    }
    // ReportShown is let through because it is the call that sets shown_. The name is compared as
    // a std::string, since == on two char pointers would compare addresses.
    if (!shown_ && std::string(method) != "ReportShown") {
        fault(std::string("Notification::") + method + " before ReportShown");
        return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    }
    return S_OK;
}

HRESULT Notification::ReportShown() {
    if (HRESULT hr = reportable("ReportShown"); FAILED(hr)) return hr;
    shown_ = true;
    record("notification " + std::to_string(number_) + " shown");
    return S_OK;
}

HRESULT Notification::ReportClicked() {
    if (HRESULT hr = reportable("ReportClicked"); FAILED(hr)) return hr;
    record("notification " + std::to_string(number_) + " clicked");
    return S_OK;
}

HRESULT Notification::ReportClosed() {
    if (HRESULT hr = reportable("ReportClosed"); FAILED(hr)) return hr;
    // A second report is accepted and only worded differently; the same holds for the first one
    // after the page has closed the notification.
    record("notification " + std::to_string(number_) + (ended_ ? " closed again" : " closed"));
    ended_ = true;
    return S_OK;
}

HRESULT Notification::get_Body(LPWSTR* value) {
    STANDIN_ENTER("get_Body");
    return copy_out(body_, value);
}

HRESULT Notification::get_Title(LPWSTR* value) {
    STANDIN_ENTER("get_Title");
    return copy_out(title_, value);
}

void Notification::page_closes() {
    // Covers a close reported by the app as well as an earlier one by the page, so CloseRequested
    // is not raised for a notification that has ended.
    if (ended_) {
        record("notification " + std::to_string(number_) + " closed already");
        return;
    }
    // Set before the handlers run: a ReportClosed made from inside one is then logged as "closed
    // again", and a second close by the page returns above.
    ended_ = true;
    record("notification " + std::to_string(number_) + " closed by the page");
    Ref<Notification> self(this);  // a handler may let go of the last reference
    close_requested_.raise([&](auto* h) { h->Invoke(this, nullptr); });
}

// --- the web view's side -----------------------------------------------------

HRESULT WebView::add_NotificationReceived(ICoreWebView2NotificationReceivedEventHandler* h,
                                          EventRegistrationToken* t) {
    if (HRESULT hr = usable("add_NotificationReceived"); FAILED(hr)) return hr;
    return notification_received_.add(h, t);
}

// Does not ask usable() as the add method does, so a handler can be taken off even when that would
// refuse.
HRESULT WebView::remove_NotificationReceived(EventRegistrationToken t) {
    entered("WebView", "remove_NotificationReceived");
    return notification_received_.remove(t);
}

void WebView::page_notifies(const std::wstring& frame_uri, const std::wstring& title,
                            const std::wstring& body) {
    // An empty frame address stands for the view's own page; the "notify" command passes it that
    // way.
    const std::wstring uri = frame_uri.empty() ? source_ : frame_uri;
    const std::wstring origin = origin_of(uri);
    record("page notifies from " + narrow(uri));
    const COREWEBVIEW2_PERMISSION_STATE decided = decisions()[origin];
    // A remembered refusal takes this way too: deliver_notification checks the answer and logs the
    // refusal.
    if (decided != COREWEBVIEW2_PERMISSION_STATE_DEFAULT) {
        deliver_notification(origin, title, body);
        return;
    }
    auto args = Ref<PermissionArgs>::adopt(
        new PermissionArgs(uri, COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS));
    record("PermissionRequested notifications for " + narrow(uri));
    permission_requested_.raise([&](auto* h) { h->Invoke(this, args.get()); });
    // With a deferral the callback runs after this method has returned, so it holds references to
    // the view and the arguments, and copies of the strings.
    Ref<WebView> self(this);
    args->then([self, args, origin, title, body] {
        // Read here and not right after the event, because the app may set the state up to the
        // moment it completes its deferral.
        const COREWEBVIEW2_PERMISSION_STATE state = args->state();
        record("notification permission for " + narrow(origin) + " " + state_name(state));
        if (state == COREWEBVIEW2_PERMISSION_STATE_DEFAULT) {
            // The model has no user to answer the runtime's own prompt.
            record("runtime's own permission prompt shown for " + narrow(origin));
            return;
        }
        // Stored before the look at closed(): the answer belongs to the origin and serves other
        // views even if this one has gone meanwhile.
        decisions()[origin] = state;
        if (!self->closed()) self->deliver_notification(origin, title, body);
    });
}

void WebView::deliver_notification(const std::wstring& origin, const std::wstring& title,
                                   const std::wstring& body) {
    if (decisions()[origin] != COREWEBVIEW2_PERMISSION_STATE_ALLOW) {
        record("notification refused for " + narrow(origin));
        return;
    }
    // Counts from 1 across views and origins. A refused notification uses up no number, as the
    // method has returned by then. It is the number "close-notification" takes.
    static int numbers = 0;
    const int number = ++numbers;
    auto notification = Ref<Notification>::adopt(new Notification(number, title, body));
    // The arguments hold a reference of their own. Once they and the local one are gone, the
    // notification lives on only if something else, such as the app, kept a reference; otherwise a
    // later close by the page finds no entry.
    auto args = Ref<NotificationReceivedArgs>::adopt(
        new NotificationReceivedArgs(origin, notification.get()));
    record("NotificationReceived " + std::to_string(number) + " from " + narrow(origin));
    notification_received_.raise([&](auto* h) { h->Invoke(this, args.get()); });
    args->then([args, number] {
        record(args->handled() ? "notification " + std::to_string(number) + " handled by the app"
                               : "runtime's own notification shown " + std::to_string(number));
    });
}

}  // namespace standin
