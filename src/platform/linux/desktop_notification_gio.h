// Desktop notifications through the session's notification service
// (org.freedesktop.Notifications). Asynchronous and best effort: without a
// session bus or a service on it, nothing shows and nothing waits. Texts
// are sent as they are; a service that reads markup in a body may show it.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/linux/gobject_ptr.h"

namespace tamri {

struct DesktopNotice {
    std::string app_name, icon_name, title, text;
    // With a default action, a click on the notice comes back.
    bool clickable = false;
};

// A notice of the program's own that nothing answers.
void send_desktop_notification(const std::string& app_name, const std::string& icon_name,
                               const std::string& title, const std::string& text);

// Notices whose click and close come back, on the UI thread. The service's
// ids name them.
class DesktopNotifications {
  public:
    struct Handlers {
        std::function<void(std::uint32_t id)> clicked;  // its default action
        std::function<void(std::uint32_t id)> closed;   // by the user, the desktop or us
    };
    explicit DesktopNotifications(Handlers handlers);
    ~DesktopNotifications();
    DesktopNotifications(const DesktopNotifications&) = delete;
    DesktopNotifications& operator=(const DesktopNotifications&) = delete;

    // `shown` gets the service's id, or none when it showed nothing.
    void show(DesktopNotice notice, std::function<void(std::optional<std::uint32_t>)> shown);
    void close(std::uint32_t id);

  private:
    struct Shared;
    std::shared_ptr<Shared> shared_;  // with calls in flight, which may outlive this
};

}  // namespace tamri
