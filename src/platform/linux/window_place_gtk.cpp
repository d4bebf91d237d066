#include "platform/linux/window_place_gtk.h"

#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

namespace tamri {
namespace {

// Quiet time after the last move or resize before the place is reported: a
// drag reports every step of the way.
constexpr guint kSettleMs = 500;
// The desktop's title bar above the content, in logical pixels; only used to
// tell whether the user can still grab the window.
constexpr int kTitleBarHeight = 32;

bool desktop_places_windows(GdkDisplay* display) {
#ifdef GDK_WINDOWING_WAYLAND
    if (GDK_IS_WAYLAND_DISPLAY(display)) return true;
#endif
    (void)display;
    return false;
}

PlaceLimits limits_of(GdkDisplay* display, int min_width, int min_height) {
    PlaceLimits limits{.min_width = min_width,
                       .min_height = min_height,
                       .title_bar_height = kTitleBarHeight,
                       .can_position = !desktop_places_windows(display)};
    const int n = gdk_display_get_n_monitors(display);
    for (int i = 0; i < n; ++i) {
        GdkRectangle area{};
        gdk_monitor_get_workarea(gdk_display_get_monitor(display, i), &area);
        limits.work_areas.push_back({area.x, area.y, area.width, area.height});
    }
    return limits;
}

}  // namespace

GtkPlaceKeeper::GtkPlaceKeeper(GtkWindow* window, const WindowSpec& spec)
    : window_(window),
      on_changed_(spec.on_place_changed),
      min_width_(spec.min_width),
      min_height_(spec.min_height) {
    if (spec.place) {
        GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
        const PlaceLimits limits = limits_of(display, min_width_, min_height_);
        if (auto fitted = fit_window_place(*spec.place, limits)) {
            const ScreenRect& r = fitted->normal;
            gtk_window_set_default_size(window, r.width, r.height);
            if (limits.can_position) gtk_window_move(window, r.x, r.y);
            // Maximised over the normal size just set, which it returns to.
            if (fitted->maximized) gtk_window_maximize(window);
            // Kept as it is until the window reports a normal rectangle of
            // its own, so one shown maximised keeps this one behind it.
            place_ = *fitted;
            reported_ = place_;
            known_ = true;
        }
    }
    g_signal_connect(window, "configure-event", G_CALLBACK(&GtkPlaceKeeper::configured), this);
    g_signal_connect(window, "window-state-event", G_CALLBACK(&GtkPlaceKeeper::state_changed),
                     this);
}

GtkPlaceKeeper::~GtkPlaceKeeper() {
    if (timer_) g_source_remove(timer_);
    g_signal_handlers_disconnect_by_data(window_, this);
}

gboolean GtkPlaceKeeper::configured(GtkWidget*, GdkEventConfigure*, gpointer self) {
    auto* keeper = static_cast<GtkPlaceKeeper*>(self);
    // A maximised window's rectangle is the monitor's; the normal one it
    // returns to is the one to keep.
    keeper->read_normal_rect();
    keeper->changed();
    return FALSE;
}

gboolean GtkPlaceKeeper::state_changed(GtkWidget* widget, GdkEventWindowState* event,
                                       gpointer self) {
    auto* keeper = static_cast<GtkPlaceKeeper*>(self);
    // Focus and the like change often; a minimised window keeps its place.
    if (!(event->changed_mask & GDK_WINDOW_STATE_MAXIMIZED)) return FALSE;
    // A window manager drops the state of a window it no longer shows; the
    // window is still maximised for when it is shown again.
    if (!gtk_widget_get_visible(widget)) return FALSE;
    keeper->place_.maximized = event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED;
    keeper->changed();
    return FALSE;
}

void GtkPlaceKeeper::read_normal_rect() {
    // GDK's state, not GtkWindow's: on Wayland the maximised size is
    // configured before GtkWindow hears that it is maximised.
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_));
    if (gdk_window ? gdk_window_get_state(gdk_window) & GDK_WINDOW_STATE_MAXIMIZED
                   : gtk_window_is_maximized(window_))
        return;
    ScreenRect& r = place_.normal;
    gtk_window_get_position(window_, &r.x, &r.y);
    gtk_window_get_size(window_, &r.width, &r.height);
    known_ = true;
}

void GtkPlaceKeeper::changed() {
    // Nothing to keep before the window has had a normal rectangle.
    if (!known_) return;
    if (timer_) g_source_remove(timer_);
    timer_ = g_timeout_add(
        kSettleMs,
        +[](gpointer self) -> gboolean {
            auto* keeper = static_cast<GtkPlaceKeeper*>(self);
            keeper->timer_ = 0;
            keeper->report();
            return G_SOURCE_REMOVE;
        },
        this);
}

void GtkPlaceKeeper::flush() {
    if (timer_) g_source_remove(timer_);
    timer_ = 0;
    // Asked where it is now: a move the loop has not told of yet counts too.
    if (gtk_widget_get_mapped(GTK_WIDGET(window_))) read_normal_rect();
    if (!(reported_ && *reported_ == place_)) report();
}

void GtkPlaceKeeper::put_back() {
    if (!known_ || gtk_widget_get_visible(GTK_WIDGET(window_))) return;
    const PlaceLimits limits =
        limits_of(gtk_widget_get_display(GTK_WIDGET(window_)), min_width_, min_height_);
    if (!limits.can_position) return;  // the desktop places it, at the size GTK kept
    // Monitors may have gone while it was hidden; with nothing of it left on
    // one, the window manager's place is the better one.
    const std::optional<WindowPlace> fitted = fit_window_place(place_, limits);
    if (!fitted) return;
    const ScreenRect& r = fitted->normal;
    gtk_window_resize(window_, r.width, r.height);
    gtk_window_move(window_, r.x, r.y);
    // Maximised over the normal rectangle, as at a start.
    if (fitted->maximized)
        gtk_window_maximize(window_);
    else
        gtk_window_unmaximize(window_);
}

void GtkPlaceKeeper::report() {
    if (!known_ || !on_changed_) return;
    on_changed_(place_);
    reported_ = place_;
}

}  // namespace tamri
