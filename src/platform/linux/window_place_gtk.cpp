#include "platform/linux/window_place_gtk.h"

#ifdef GDK_WINDOWING_X11
#include <X11/Xatom.h>
#include <gdk/gdkx.h>
#endif
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include <memory>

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

#ifdef GDK_WINDOWING_X11
// Whether the window manager keeps the window maximised now (both ways, as
// GDK counts it), read from the window's state on the server; nothing when
// it cannot be read.
std::optional<bool> maximized_on_server(GdkWindow* window) {
    GdkDisplay* display = gdk_window_get_display(window);
    Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* raw = nullptr;
    gdk_x11_display_error_trap_push(display);
    const int status =
        XGetWindowProperty(xdisplay, GDK_WINDOW_XID(window),
                           gdk_x11_get_xatom_by_name_for_display(display, "_NET_WM_STATE"), 0, 64,
                           False, XA_ATOM, &type, &format, &count, &after, &raw);
    const bool failed = gdk_x11_display_error_trap_pop(display) != 0 || status != Success;
    std::unique_ptr<unsigned char, int (*)(void*)> data(raw, XFree);
    if (failed) return std::nullopt;
    if (type != XA_ATOM || format != 32) return false;  // no state at all
    const Atom vertical =
        gdk_x11_get_xatom_by_name_for_display(display, "_NET_WM_STATE_MAXIMIZED_VERT");
    const Atom horizontal =
        gdk_x11_get_xatom_by_name_for_display(display, "_NET_WM_STATE_MAXIMIZED_HORZ");
    bool v = false, h = false;
    const auto* atoms = reinterpret_cast<const Atom*>(raw);  // format 32 comes as longs
    for (unsigned long i = 0; i < count; ++i) {
        v = v || atoms[i] == vertical;
        h = h || atoms[i] == horizontal;
    }
    return v && h;
}
#endif

struct WindowNow {
    bool maximized = false;
    ScreenRect rect;
};

// How a mapped window is now. On X11 the server is asked: GDK's view lags by
// the events it has not dispatched yet, and a window manager tells of an
// unmaximise as a state change, then a configure of the maximised size, then
// one of the normal size, so a look between them (at the end of the program,
// at a close) would take the maximised size for the normal one.
WindowNow window_now(GtkWindow* window) {
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
    WindowNow now;
    // GDK's state, not GtkWindow's: on Wayland the maximised size is
    // configured before GtkWindow hears that it is maximised.
    now.maximized = gdk_window_get_state(gdk_window) & GDK_WINDOW_STATE_MAXIMIZED;
    // The position comes from the server already; the size is GDK's.
    gtk_window_get_position(window, &now.rect.x, &now.rect.y);
    gtk_window_get_size(window, &now.rect.width, &now.rect.height);
#ifdef GDK_WINDOWING_X11
    if (GDK_IS_X11_WINDOW(gdk_window)) {
        if (std::optional<bool> maximized = maximized_on_server(gdk_window))
            now.maximized = *maximized;
        int width = 0, height = 0;
        gdk_window_get_geometry(gdk_window, nullptr, nullptr, &width, &height);  // a round trip
        now.rect.width += width - gdk_window_get_width(gdk_window);
        now.rect.height += height - gdk_window_get_height(gdk_window);
    }
#endif
    return now;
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
    if (keeper->read_place()) keeper->changed();
    return FALSE;
}

gboolean GtkPlaceKeeper::state_changed(GtkWidget*, GdkEventWindowState* event, gpointer self) {
    auto* keeper = static_cast<GtkPlaceKeeper*>(self);
    // Focus and the like change often; a minimised window keeps its place.
    if (!(event->changed_mask & GDK_WINDOW_STATE_MAXIMIZED)) return FALSE;
    if (keeper->read_place()) keeper->changed();
    return FALSE;
}

bool GtkPlaceKeeper::read_place() {
    // A hidden window has no place of its own: it comes back to the one it
    // had. A window manager moves a window it lets go of and drops its
    // state, and GTK has no position for it.
    if (!gtk_widget_get_mapped(GTK_WIDGET(window_))) return false;
    const WindowNow now = window_now(window_);
    place_.maximized = now.maximized;
    // A maximised window's rectangle is the monitor's; the normal one it
    // returns to is the one to keep.
    if (now.maximized) return true;
    place_.normal = now.rect;
    known_ = true;
    return true;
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
    // Asked where it is now: a change the loop has not told of yet counts too.
    read_place();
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
