#include "platform/linux/page_notifications_gtk.h"

#include <algorithm>
#include <string>
#include <utility>

#include "config/identity.h"
#include "platform/page_host.h"
#include "platform/portable/local_listeners.h"
#include "platform/portable/shell_log.h"

namespace tamri {
namespace {

std::string engine_origin_uri(std::uint16_t port) {
    return "http://127.0.0.1:" + std::to_string(port) + "/";
}

// A GList of origins that owns them.
struct OriginList {
    GList* list = nullptr;
    ~OriginList() {
        g_list_free_full(list, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
    }
    void add(const std::string& uri) {
        if (WebKitSecurityOrigin* origin = webkit_security_origin_new_for_uri(uri.c_str()))
            list = g_list_append(list, origin);
    }
};

}  // namespace

PageNotifications::PageNotifications(WebKitWebView* view, std::function<std::string()> shown_page,
                                     std::function<std::optional<std::uint16_t>()> engine_port,
                                     std::function<void()> bring_back)
    : view_(view),
      context_(webkit_web_view_get_context(view)),
      shown_page_(std::move(shown_page)),
      engine_port_(std::move(engine_port)),
      bring_back_(std::move(bring_back)),
      desktop_({.clicked = [this](std::uint32_t id) { clicked(id); },
                .closed = [this](std::uint32_t id) { closed_by_desktop(id); }}) {
    g_signal_connect(view_, "permission-request",
                     G_CALLBACK(&PageNotifications::permission_request), this);
    g_signal_connect(view_, "show-notification", G_CALLBACK(&PageNotifications::show_notification),
                     this);
    context_handler_ = g_signal_connect(context_, "initialize-notification-permissions",
                                        G_CALLBACK(&PageNotifications::process_starts), this);
    grant_engine_origin();
}

PageNotifications::~PageNotifications() {
    if (release_timer_) g_source_remove(release_timer_);
    g_signal_handlers_disconnect_by_data(view_, this);
    if (context_handler_) g_signal_handler_disconnect(context_, context_handler_);
    for (Shown& s : shown_) g_signal_handlers_disconnect_by_data(s.page.get(), this);
}

void PageNotifications::engine_port_changed() {
    grant_engine_origin();
}

void PageNotifications::process_starts(WebKitWebContext*, gpointer self) {
    auto* n = static_cast<PageNotifications*>(self);
    n->process_started_ = true;
    n->process_port_ = n->engine_port_();
    n->grant_engine_origin();
}

bool PageNotifications::needs_new_process(const std::string& url) const {
    const std::optional<std::uint16_t> port = engine_port_();
    return process_started_ && process_port_ != port && from_engine_origin(url, port);
}

// Granted up front, so the engine's page reads "granted" and never asks;
// our own pages are denied up front. Other origins read "default" until
// they ask, and are refused then.
void PageNotifications::grant_engine_origin() {
    OriginList allowed, denied;
    if (const std::optional<std::uint16_t> port = engine_port_(); port && *port)
        allowed.add(engine_origin_uri(*port));
    denied.add(std::string(kPageScheme) + "://" + std::string(kPageHost) + "/");
    webkit_web_context_initialize_notification_permissions(context_, allowed.list, denied.list);
}

// The request names no origin, so the page that asks is judged by the main
// frame's committed page: the web view lets only a frame of the top page's
// own origin ask, and only on a user's click (another origin's frame, or a
// page asking by itself, is refused before it reaches us). The engine's
// page, granted up front, asks only where its port changed under a page
// process that was already running.
gboolean PageNotifications::permission_request(WebKitWebView*, WebKitPermissionRequest* request,
                                               gpointer self) {
    if (!WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return FALSE;  // someone else's
    auto* n = static_cast<PageNotifications*>(self);
    if (from_engine_origin(n->shown_page_(), n->engine_port_())) {
        webkit_permission_request_allow(request);
    } else {
        webkit_permission_request_deny(request);
    }
    return TRUE;
}

gboolean PageNotifications::show_notification(WebKitWebView*, WebKitNotification* notification,
                                              gpointer self) {
    auto* n = static_cast<PageNotifications*>(self);
    // Only a granted origin gets this far; the engine's page must still be
    // the one shown, or a notification of a page gone elsewhere is dropped.
    if (!from_engine_origin(n->shown_page_(), n->engine_port_())) {
        webkit_notification_close(notification);
        return TRUE;
    }
    n->offer(notification);
    return TRUE;  // ours: the web view shows none of its own
}

void PageNotifications::offer(WebKitNotification* notification) {
    switch (rate_.offer(NotificationRate::Clock::now())) {
        case NotificationRate::Offer::show:
            show_now(notification);
            return;
        case NotificationRate::Offer::replace:
            drop(std::move(held_));
            [[fallthrough]];
        case NotificationRate::Offer::hold:
            held_ = GObjectPtr<WebKitNotification>(
                static_cast<WebKitNotification*>(g_object_ref(notification)));
            g_signal_connect(notification, "closed", G_CALLBACK(&PageNotifications::closed_by_page),
                             this);
            schedule_release();
            return;
    }
}

// Never shown: the page hears it closed, as with one the user dismissed.
void PageNotifications::drop(GObjectPtr<WebKitNotification> notification) {
    if (!notification) return;
    g_signal_handlers_disconnect_by_data(notification.get(), this);
    webkit_notification_close(notification.get());
}

void PageNotifications::schedule_release() {
    if (release_timer_) return;
    const std::optional<NotificationRate::Clock::time_point> at = rate_.release_at();
    if (!at) return;
    const auto now = NotificationRate::Clock::now();
    const auto wait = *at > now ? std::chrono::ceil<std::chrono::milliseconds>(*at - now)
                                : std::chrono::milliseconds(0);
    release_timer_ = g_timeout_add(
        static_cast<guint>(wait.count()),
        +[](gpointer self) -> gboolean {
            auto* n = static_cast<PageNotifications*>(self);
            n->release_timer_ = 0;
            n->release();
            return G_SOURCE_REMOVE;
        },
        this);
}

void PageNotifications::release() {
    const NotificationRate::Release r = rate_.release(NotificationRate::Clock::now());
    if (!r.show) {
        schedule_release();  // woken a moment early
        return;
    }
    GObjectPtr<WebKitNotification> next = std::move(held_);
    if (!next) return;
    g_signal_handlers_disconnect_by_data(next.get(), this);
    if (r.dropped) log_dropped_burst(r.dropped, true);
    show_now(next.get());
}

void PageNotifications::show_now(WebKitNotification* notification) {
    shown_.push_back(Shown{GObjectPtr<WebKitNotification>(
        static_cast<WebKitNotification*>(g_object_ref(notification)))});
    g_signal_connect(notification, "closed", G_CALLBACK(&PageNotifications::closed_by_page), this);
    const char* title = webkit_notification_get_title(notification);
    const char* body = webkit_notification_get_body(notification);
    DesktopNotice notice{
        .app_name = std::string(identity::kProductName),
        .icon_name = std::string(identity::kIdentifier),
        .title = title ? title : "",
        .text = body ? body : "",
        .clickable = true,
    };
    desktop_.show(std::move(notice), [this, notification](std::optional<std::uint32_t> id) {
        auto it = find(notification);
        if (it == shown_.end()) return;
        if (!id) {
            // Nothing showed it: the page hears it closed.
            GObjectPtr<WebKitNotification> page = std::move(it->page);
            shown_.erase(it);
            g_signal_handlers_disconnect_by_data(page.get(), this);
            webkit_notification_close(page.get());
            return;
        }
        if (it->closed) {
            desktop_.close(*id);
            shown_.erase(it);
            return;
        }
        it->desktop_id = id;
    });
}

std::list<PageNotifications::Shown>::iterator PageNotifications::find(
    WebKitNotification* notification) {
    return std::find_if(shown_.begin(), shown_.end(),
                        [notification](const Shown& s) { return s.page.get() == notification; });
}

// The page closed it (or a newer one with its tag replaced it).
void PageNotifications::closed_by_page(WebKitNotification* notification, gpointer self) {
    auto* n = static_cast<PageNotifications*>(self);
    g_signal_handlers_disconnect_by_data(notification, n);
    if (n->held_.get() == notification) {
        n->held_.reset();
        if (std::size_t dropped = n->rate_.forget_held()) log_dropped_burst(dropped, false);
        return;
    }
    auto it = n->find(notification);
    if (it == n->shown_.end()) return;
    if (!it->desktop_id) {
        it->closed = true;  // closed on the desktop once its id comes
        return;
    }
    n->desktop_.close(*it->desktop_id);
    n->shown_.erase(it);
}

void PageNotifications::clicked(std::uint32_t id) {
    auto it = std::find_if(shown_.begin(), shown_.end(),
                           [id](const Shown& s) { return s.desktop_id == id; });
    if (it == shown_.end()) return;
    if (bring_back_) bring_back_();
    webkit_notification_clicked(it->page.get());
}

void PageNotifications::closed_by_desktop(std::uint32_t id) {
    auto it = std::find_if(shown_.begin(), shown_.end(),
                           [id](const Shown& s) { return s.desktop_id == id; });
    if (it == shown_.end()) return;
    GObjectPtr<WebKitNotification> page = std::move(it->page);
    shown_.erase(it);
    g_signal_handlers_disconnect_by_data(page.get(), this);
    webkit_notification_close(page.get());
}

}  // namespace tamri
