// Keeps a GtkWindow's place across starts: puts the window where it was left
// before it is first shown, and reports where it is now, a moment after it
// stops moving, for the caller to save.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>

#include "platform/window.h"

namespace tamri {

class GtkPlaceKeeper {
  public:
    // Call before the window is shown (or left hidden): the restored place
    // is what the window maps with.
    GtkPlaceKeeper(GtkWindow* window, const WindowSpec& spec);
    ~GtkPlaceKeeper();
    GtkPlaceKeeper(const GtkPlaceKeeper&) = delete;
    GtkPlaceKeeper& operator=(const GtkPlaceKeeper&) = delete;

    // Reports where the window is now, when that is not what was last
    // reported: the window is being hidden, or the program ends.
    void flush();

    // Call before a hidden window is shown again: GTK forgets its position
    // when it hides it, and a window manager would place it anew.
    void put_back();

  private:
    static gboolean configured(GtkWidget* widget, GdkEventConfigure* event, gpointer self);
    static gboolean state_changed(GtkWidget* widget, GdkEventWindowState* event, gpointer self);
    // Whether the window is maximised now and, unless it is, its rectangle;
    // false for a window that is not shown, which keeps what it had.
    bool read_place();
    void changed();
    void report();

    GtkWindow* window_;
    std::function<void(const WindowPlace&)> on_changed_;
    int min_width_;
    int min_height_;
    WindowPlace place_;
    std::optional<WindowPlace> reported_;  // last told, or restored
    bool known_ = false;  // place_ holds what the window has had since it was shown
    guint timer_ = 0;
};

}  // namespace tamri
