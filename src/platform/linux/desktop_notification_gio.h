// A desktop notification through the session's notification service
// (org.freedesktop.Notifications). Asynchronous and best effort: without a
// session bus or a service on it, nothing shows and nothing waits. The text
// is the program's own, plain and without markup.
#pragma once

#include <string>

namespace tamri {

void send_desktop_notification(const std::string& app_name, const std::string& icon_name,
                               const std::string& title, const std::string& text);

}  // namespace tamri
