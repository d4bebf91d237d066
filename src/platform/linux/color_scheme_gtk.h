// The desktop's light or dark preference, followed by the shell's windows:
// their decorations and the pages' prefers-color-scheme go by GTK's
// dark-theme setting, which the settings portal's color-scheme overrides
// wherever a portal answers, at start and whenever the user changes it.
#pragma once

#include <gio/gio.h>

#include <optional>

namespace tamri {

class ColorSchemeFollower {
  public:
    // Asks the portal without waiting: the window does not wait for it.
    ColorSchemeFollower();
    ~ColorSchemeFollower();
    ColorSchemeFollower(const ColorSchemeFollower&) = delete;
    ColorSchemeFollower& operator=(const ColorSchemeFollower&) = delete;

  private:
    static void on_bus(GObject*, GAsyncResult* result, gpointer self);
    static void on_read(GObject* bus, GAsyncResult* result, gpointer self);
    static void on_changed(GDBusConnection*, const char*, const char*, const char*, const char*,
                           GVariant* parameters, gpointer self);
    // The portal's value: 0 no preference, 1 dark, 2 light.
    void apply(GVariant* value);

    GCancellable* cancel_ = g_cancellable_new();
    GDBusConnection* bus_ = nullptr;
    guint subscription_ = 0;
    gboolean gtk_own_ = FALSE;  // GTK's setting before the portal spoke
};

}  // namespace tamri
