/*
 * Mirrors the settings portal's color-scheme into GTK's dark-theme property, using asynchronous
 * GDBus calls that all start in the constructor. The bus callback stores the connection,
 * subscribes to changes and then asks for the current value; the reply and later change signals
 * both end in the same apply step. The callbacks carry a raw pointer to the object, so the
 * destructor's cancellation and unsubscription are what keep them from using it after it is gone.
 */
#include "platform/linux/color_scheme_gtk.h"

#include <gtk/gtk.h>

namespace tamri {
namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettings = "org.freedesktop.portal.Settings";
constexpr const char* kAppearance = "org.freedesktop.appearance";
constexpr const char* kColorScheme = "color-scheme";
constexpr const char* kPreferDark = "gtk-application-prefer-dark-theme";

// Tells a cancelled call from one that failed: after cancellation the callback's data pointer may
// refer to a destroyed object and must not be used.
bool cancelled(GError* error) {
    return error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

}  // namespace

ColorSchemeFollower::ColorSchemeFollower() {
    // Read before any portal value is applied, since apply() overwrites this same property and
    // falls back to the value saved here.
    g_object_get(gtk_settings_get_default(), kPreferDark, &gtk_own_, nullptr);
    g_bus_get(G_BUS_TYPE_SESSION, cancel_, &ColorSchemeFollower::on_bus, this);
}

ColorSchemeFollower::~ColorSchemeFollower() {
    // Calls still pending finish with an error once this is cancelled, so on_bus and on_read
    // return before they touch the object.
    g_cancellable_cancel(cancel_);
    if (subscription_) g_dbus_connection_signal_unsubscribe(bus_, subscription_);
    if (bus_) g_object_unref(bus_);
    g_object_unref(cancel_);
}

void ColorSchemeFollower::on_bus(GObject*, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_finish(result, &error);
    if (cancelled(error)) {
        g_error_free(error);
        return;
    }
    auto* self = static_cast<ColorSchemeFollower*>(data);
    // No session bus: GTK's own setting is all there is.
    if (!bus) {
        g_error_free(error);
        return;
    }
    // The reference returned by the finish call is kept here and released by the destructor.
    self->bus_ = bus;
    // Before the read, so a change in between is not missed.
    self->subscription_ = g_dbus_connection_signal_subscribe(
        bus, nullptr, kSettings, "SettingChanged", kPortalPath, kAppearance,
        G_DBUS_SIGNAL_FLAGS_NONE, &ColorSchemeFollower::on_changed, self, nullptr);
    // Read, unlike the newer ReadOne, is there in every version of the portal.
    g_dbus_connection_call(bus, kPortal, kPortalPath, kSettings, "Read",
                           g_variant_new("(ss)", kAppearance, kColorScheme),
                           G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, -1, self->cancel_,
                           &ColorSchemeFollower::on_read, self);
}

void ColorSchemeFollower::on_read(GObject* bus, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
    if (!reply) {
        // No portal, or one without the setting: GTK's own setting stays.
        g_error_free(error);
        return;
    }
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    static_cast<ColorSchemeFollower*>(data)->apply(value);
    g_variant_unref(value);
    g_variant_unref(reply);
}

void ColorSchemeFollower::on_changed(GDBusConnection*, const char*, const char*, const char*,
                                     const char*, GVariant* parameters, gpointer data) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
    const char* space = nullptr;
    const char* key = nullptr;
    GVariant* value = nullptr;
    // The "&s" strings are borrowed from the parameters, while "v" yields a new reference that has
    // to be released.
    g_variant_get(parameters, "(&s&sv)", &space, &key, &value);
    if (g_strcmp0(space, kAppearance) == 0 && g_strcmp0(key, kColorScheme) == 0)
        static_cast<ColorSchemeFollower*>(data)->apply(value);
    g_variant_unref(value);
}

void ColorSchemeFollower::apply(GVariant* value) {
    // Older portals wrap the value once more.
    GVariant* inner = g_variant_ref(value);
    // A reply holding a variant around uint32 1 takes one turn here; a bare uint32 takes none.
    // Each turn takes the next layer before it drops the outer one.
    while (g_variant_is_of_type(inner, G_VARIANT_TYPE_VARIANT)) {
        GVariant* next = g_variant_get_variant(inner);
        g_variant_unref(inner);
        inner = next;
    }
    if (g_variant_is_of_type(inner, G_VARIANT_TYPE_UINT32)) {
        const guint32 scheme = g_variant_get_uint32(inner);
        // If GTK started out dark, 2 turns dark off and a later 0, or an unknown number, turns it
        // on again.
        const gboolean dark = scheme == 1 ? TRUE : scheme == 2 ? FALSE : gtk_own_;
        g_object_set(gtk_settings_get_default(), kPreferDark, dark, nullptr);
    }
    g_variant_unref(inner);
}

}  // namespace tamri
