/*
 * Feeds the window's map and unmap signals and the web view's reports into a GraphicsWatch, and
 * passes a fault it returns to the callback. While the rule names a paint deadline, a one-shot
 * timer asks it again at that time. Timers reach the watch through a shared cell that the
 * destructor empties, so they may outlive it.
 */
#include "platform/linux/graphics_watch_gtk.h"

#include "config/pages.h"
#include "platform/linux/ui_thread_gtk.h"

namespace tamri {

using Clock = GraphicsWatch::Clock;

GtkGraphicsWatch::GtkGraphicsWatch(GtkWindow* window, GraphicsMode mode, OnFault on_fault)
    : window_(window),
      watch_(mode, Clock::now()),
      on_fault_(std::move(on_fault)),
      self_(std::make_shared<GtkGraphicsWatch*>(this)) {
    map_handler_ = g_signal_connect(window_, "map", G_CALLBACK(&GtkGraphicsWatch::mapped), this);
    unmap_handler_ =
        g_signal_connect(window_, "unmap", G_CALLBACK(&GtkGraphicsWatch::unmapped), this);
    // A window that is already mapped sends no "map" signal for it, so its showing is reported
    // here.
    if (gtk_widget_get_mapped(GTK_WIDGET(window_))) watch_.window_shown(Clock::now());
}

// The window must still exist here: handlers left connected would be called with a dangling
// pointer.
GtkGraphicsWatch::~GtkGraphicsWatch() {
    *self_ = nullptr;
    g_signal_handler_disconnect(window_, map_handler_);
    g_signal_handler_disconnect(window_, unmap_handler_);
}

void GtkGraphicsWatch::mapped(GtkWidget*, gpointer self) {
    auto* w = static_cast<GtkGraphicsWatch*>(self);
    w->watch_.window_shown(Clock::now());
    w->check_later();
}

void GtkGraphicsWatch::unmapped(GtkWidget*, gpointer self) {
    static_cast<GtkGraphicsWatch*>(self)->watch_.window_hidden();
}

void GtkGraphicsWatch::process_failed() {
    verdict(watch_.process_failed(Clock::now()));
}

void GtkGraphicsWatch::committed(const std::string& uri) {
    if (uri != splash_page_url()) watch_.splash_left();
}

void GtkGraphicsWatch::finished(const std::string& uri) {
    if (uri != splash_page_url()) return;
    watch_.splash_loaded(Clock::now());
    check_later();
}

void GtkGraphicsWatch::splash_painted() {
    watch_.splash_painted();
}

void GtkGraphicsWatch::verdict(std::optional<std::string_view> why) {
    if (why && on_fault_) on_fault_(*why);
}

// A wait that was over or started anew by then is checked again, against
// the deadline it has then.
void GtkGraphicsWatch::check_later() {
    const std::optional<Clock::time_point> deadline = watch_.paint_deadline();
    if (!deadline) return;
    // Rounded up, so the timer does not fire just before the deadline: 1.2 ms left becomes 2 ms. A
    // deadline already past gives a negative delay, raised to 0 below.
    const auto delay = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
    post_to_ui_after(std::max(delay, std::chrono::milliseconds(0)),
                     [self = std::weak_ptr<GtkGraphicsWatch*>(self_)] {
                         // The lock fails once the members are gone; a null inside means the
                         // destructor has begun.
                         auto alive = self.lock();
                         if (!alive || !*alive) return;
                         GtkGraphicsWatch& w = **alive;
                         w.verdict(w.watch_.check_paint(Clock::now()));
                         w.check_later();
                     });
}

}  // namespace tamri
