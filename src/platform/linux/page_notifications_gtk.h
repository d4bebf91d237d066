// The engine's page shows its notifications (the Web Notification API) as
// the desktop's own, with no prompt: it is the product's own interface.
// Every other origin, our own pages included, is refused.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <list>
#include <optional>
#include <string>

#include "platform/linux/desktop_notification_gio.h"
#include "platform/linux/gobject_ptr.h"
#include "platform/portable/notification_rate.h"

namespace tamri {

class PageNotifications {
  public:
    // `shown_page` names the main frame's committed page now, `engine_port`
    // the engine's port now; `bring_back` shows, restores and focuses the
    // window after a click on one. All three outlive this.
    PageNotifications(WebKitWebView* view, std::function<std::string()> shown_page,
                      std::function<std::optional<std::uint16_t>()> engine_port,
                      std::function<void()> bring_back);
    ~PageNotifications();
    PageNotifications(const PageNotifications&) = delete;
    PageNotifications& operator=(const PageNotifications&) = delete;

    // The engine's port changed: only the new origin may notify, from the
    // next page process on (the web view hands permissions to its processes
    // when they start).
    void engine_port_changed();

    // Whether loading `url` needs a new page process: the engine's page on
    // a port the running process was not granted would read no permission.
    bool needs_new_process(const std::string& url) const;

  private:
    struct Shown {
        GObjectPtr<WebKitNotification> page;
        std::optional<std::uint32_t> desktop_id;  // once the service has answered
        bool closed = false;                      // by the page before that
    };

    static gboolean permission_request(WebKitWebView*, WebKitPermissionRequest* request,
                                       gpointer self);
    static gboolean show_notification(WebKitWebView*, WebKitNotification* notification,
                                      gpointer self);
    static void process_starts(WebKitWebContext* context, gpointer self);
    void grant_engine_origin();
    static void closed_by_page(WebKitNotification* notification, gpointer self);

    void offer(WebKitNotification* notification);
    void show_now(WebKitNotification* notification);
    void drop(GObjectPtr<WebKitNotification> notification);
    void schedule_release();
    void release();
    void clicked(std::uint32_t id);
    void closed_by_desktop(std::uint32_t id);
    std::list<Shown>::iterator find(WebKitNotification* notification);

    WebKitWebView* view_;
    WebKitWebContext* context_;
    std::function<std::string()> shown_page_;
    std::function<std::optional<std::uint16_t>()> engine_port_;
    std::function<void()> bring_back_;
    DesktopNotifications desktop_;
    NotificationRate rate_;
    std::list<Shown> shown_;
    GObjectPtr<WebKitNotification> held_;  // the newest of a burst, waiting its turn
    guint release_timer_ = 0;
    gulong context_handler_ = 0;
    bool process_started_ = false;
    std::optional<std::uint16_t> process_port_;  // granted to the latest page process
};

}  // namespace tamri
