/*
 * Sends a notification in two asynchronous steps: the request for the session bus carries a
 * heap-allocated Notice, which on_bus takes over to make the Notify call.
 */
#include "platform/linux/desktop_notification_gio.h"

#include <gio/gio.h>

#include <memory>

namespace tamri {
namespace {

struct Notice {
    std::string app_name, icon_name, title, text;
};

void on_bus(GObject*, GAsyncResult* result, gpointer data) {
    // Owning the Notice from here on frees it on the early return too.
    std::unique_ptr<Notice> notice(static_cast<Notice*>(data));
    GDBusConnection* bus = g_bus_get_finish(result, nullptr);
    if (!bus) return;
    const char* const no_actions[] = {nullptr};
    // The strings are copied into the variant, so the Notice may go before the call completes.
    // With no callback given, the reply or error is dropped.
    g_dbus_connection_call(
        bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
        "org.freedesktop.Notifications", "Notify",
        g_variant_new("(susss@as@a{sv}i)", notice->app_name.c_str(), 0u, notice->icon_name.c_str(),
                      notice->title.c_str(), notice->text.c_str(), g_variant_new_strv(no_actions, 0),
                      g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0), -1),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr, nullptr);
    g_object_unref(bus);
}

}  // namespace

void send_desktop_notification(const std::string& app_name, const std::string& icon_name,
                               const std::string& title, const std::string& text) {
    g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus, new Notice{app_name, icon_name, title, text});
}

}  // namespace tamri
