/*
 * Builds a hidden GTK dialog for one download, brings it up after a delay and keeps its bar and
 * text current. One timer does the delayed showing, another moves the bar while no fraction is
 * known; a nonzero id means that timer is pending. A cancel, the loss of the dialog and the
 * destructor all lead to close(), which may run repeatedly because it clears each handle as it
 * releases it.
 */
#include "platform/linux/download_window_gtk.h"

#include <utility>

#include "base/transfer_progress.h"
#include "config/identity.h"
#include "platform/portable/downloads.h"

namespace tamri {
namespace {

constexpr guint kShowAfterMs = 400;
constexpr guint kPulseMs = 100;

}  // namespace

DownloadWindow::DownloadWindow(GtkWindow* parent, const std::string& file_name,
                               std::function<void()> on_cancel)
    : on_cancel_(std::move(on_cancel)) {
    dialog_ = gtk_dialog_new();
    gtk_window_set_title(GTK_WINDOW(dialog_), std::string(identity::kProductName).c_str());
    gtk_window_set_transient_for(GTK_WINDOW(dialog_), parent);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog_), TRUE);
    gtk_window_set_default_size(GTK_WINDOW(dialog_), 380, -1);
    gtk_window_set_resizable(GTK_WINDOW(dialog_), FALSE);

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    gtk_container_set_border_width(GTK_CONTAINER(box), 12);
    GtkWidget* heading = gtk_label_new(downloading_file_text(file_name).c_str());
    gtk_label_set_xalign(GTK_LABEL(heading), 0);
    gtk_label_set_ellipsize(GTK_LABEL(heading), PANGO_ELLIPSIZE_MIDDLE);
    bar_ = gtk_progress_bar_new();
    // A twentieth of the bar per step: at one step each 100 ms, a crossing takes about 20 steps,
    // or two seconds.
    gtk_progress_bar_set_pulse_step(GTK_PROGRESS_BAR(bar_), 0.05);
    detail_ = gtk_label_new("");
    gtk_label_set_xalign(GTK_LABEL(detail_), 0);
    gtk_box_pack_start(GTK_BOX(box), heading, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), bar_, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), detail_, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog_))), box, TRUE, TRUE,
                       0);
    gtk_dialog_add_button(GTK_DIALOG(dialog_), kDownloadCancelButton, GTK_RESPONSE_CANCEL);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog_), GTK_RESPONSE_CANCEL);

    // Cancel, Escape and the close box all end up here.
    g_signal_connect(dialog_, "response", G_CALLBACK(+[](GtkDialog*, gint, gpointer self) {
                         auto* w = static_cast<DownloadWindow*>(self);
                         // Moved to the stack because the callback may delete this window, as
                         // stop_writing does by resetting its owner; a function still held in
                         // on_cancel_ would be destroyed while it runs. Nothing may touch w after
                         // cancel().
                         std::function<void()> cancel = std::exchange(w->on_cancel_, nullptr);
                         w->close();
                         if (cancel) cancel();
                     }),
                     this);
    // The main window took it along.
    g_signal_connect(dialog_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                         auto* w = static_cast<DownloadWindow*>(self);
                         // The widget is already being destroyed, so close() must find null here
                         // and only stop the timers.
                         w->dialog_ = nullptr;
                         w->close();
                     }),
                     this);
    // Shows the contents but not the dialog itself, which waits for show_now.
    gtk_widget_show_all(gtk_dialog_get_content_area(GTK_DIALOG(dialog_)));
    show_timer_ = g_timeout_add(kShowAfterMs, &DownloadWindow::show_now, this);
}

DownloadWindow::~DownloadWindow() {
    close();
}

gboolean DownloadWindow::show_now(gpointer self) {
    auto* w = static_cast<DownloadWindow*>(self);
    // Returning G_SOURCE_REMOVE ends this source; close() must not find its id and remove it
    // again.
    w->show_timer_ = 0;
    if (w->dialog_) gtk_window_present(GTK_WINDOW(w->dialog_));
    return G_SOURCE_REMOVE;
}

gboolean DownloadWindow::pulse(gpointer self) {
    gtk_progress_bar_pulse(GTK_PROGRESS_BAR(static_cast<DownloadWindow*>(self)->bar_));
    return G_SOURCE_CONTINUE;
}

void DownloadWindow::show_progress(std::uint64_t received, std::optional<std::uint64_t> total) {
    if (!dialog_) return;
    ProgressState state = download_progress(received, total);
    gtk_label_set_text(GTK_LABEL(detail_), state.detail.c_str());
    if (state.fraction) {
        // A pulse left running would take the bar out of its fraction again.
        if (pulse_timer_ != 0) g_source_remove(std::exchange(pulse_timer_, 0));
        gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(bar_), *state.fraction);
    } else if (pulse_timer_ == 0) {
        // No length: a bar that moves while the transfer goes on.
        pulse_timer_ = g_timeout_add(kPulseMs, &DownloadWindow::pulse, this);
    }
}

void DownloadWindow::close() {
    if (show_timer_ != 0) g_source_remove(std::exchange(show_timer_, 0));
    if (pulse_timer_ != 0) g_source_remove(std::exchange(pulse_timer_, 0));
    if (GtkWidget* dialog = std::exchange(dialog_, nullptr)) {
        // Disconnected first, so that destroying the dialog does not come back into close()
        // through the "destroy" handler.
        g_signal_handlers_disconnect_by_data(dialog, this);
        gtk_widget_destroy(dialog);
    }
}

}  // namespace tamri
