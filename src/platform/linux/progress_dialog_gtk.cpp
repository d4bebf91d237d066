// The progress window on Linux: a GTK dialog without a parent, never modal,
// updated on the UI thread whenever the worker publishes.
#include "platform/progress_dialog.h"

#include <gtk/gtk.h>

#include <utility>

#include "platform/linux/ui_thread_gtk.h"

namespace tamri {
namespace {

constexpr guint kPulseMs = 100;

// One open window; UI thread only, except the exchange.
struct Window {
    std::shared_ptr<ProgressExchange> exchange;
    GtkWidget* dialog = nullptr;
    GtkWidget* bar = nullptr;
    GtkWidget* detail = nullptr;
    guint pulse = 0;
    bool closed_on_request = false;
    // A post that never ran must not leave the worker waiting for ever.
    ~Window() { exchange->window_closed(false); }
};

void stop_pulse(Window& w) {
    if (w.pulse != 0) g_source_remove(std::exchange(w.pulse, 0));
}

void show_state(Window& w, const ProgressState& state) {
    gtk_label_set_text(GTK_LABEL(w.detail), state.detail.c_str());
    if (state.fraction) {
        stop_pulse(w);
        gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(w.bar), *state.fraction);
        return;
    }
    // No length: a bar that moves while the transfer goes on.
    if (w.pulse == 0) {
        w.pulse = g_timeout_add(
            kPulseMs,
            +[](gpointer data) -> gboolean {
                gtk_progress_bar_pulse(GTK_PROGRESS_BAR(static_cast<Window*>(data)->bar));
                return G_SOURCE_CONTINUE;
            },
            &w);
    }
}

// Catches up with the worker: the latest state, or the close it asked for.
void catch_up(Window& w) {
    ProgressExchange::View view = w.exchange->take();
    if (!w.dialog) return;  // not shown yet (it catches up then) or gone
    if (view.close_requested) {
        w.closed_on_request = true;
        gtk_widget_destroy(w.dialog);
        return;
    }
    if (view.state) show_state(w, *view.state);
}

void create(const std::shared_ptr<Window>& window, const std::string& title,
            const std::string& heading, const std::string& cancel_label) {
    Window& w = *window;
    GtkWidget* dialog = gtk_dialog_new();
    gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(dialog), 380, -1);
    gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    gtk_container_set_border_width(GTK_CONTAINER(box), 12);
    GtkWidget* label = gtk_label_new(heading.c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    w.bar = gtk_progress_bar_new();
    gtk_progress_bar_set_pulse_step(GTK_PROGRESS_BAR(w.bar), 0.05);
    w.detail = gtk_label_new("");
    gtk_label_set_xalign(GTK_LABEL(w.detail), 0);
    gtk_box_pack_start(GTK_BOX(box), label, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), w.bar, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), w.detail, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), box, TRUE, TRUE,
                       0);
    gtk_dialog_add_button(GTK_DIALOG(dialog), cancel_label.c_str(), GTK_RESPONSE_CANCEL);

    // Cancel, the close box and Escape all end up here: the user's close.
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint, gpointer) {
                         gtk_widget_destroy(GTK_WIDGET(d));
                     }),
                     nullptr);
    // The dialog holds the window until it is destroyed, however that comes.
    g_signal_connect_data(
        dialog, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
            Window& w = **static_cast<std::shared_ptr<Window>*>(data);
            stop_pulse(w);
            w.dialog = nullptr;
            w.exchange->window_closed(!w.closed_on_request);
        }),
        new std::shared_ptr<Window>(window),
        +[](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<Window>*>(data); },
        GConnectFlags(0));
    w.dialog = dialog;
    gtk_widget_show_all(dialog);
    gtk_window_present(GTK_WINDOW(dialog));
    catch_up(w);
}

class GtkProgressDialogs final : public ProgressDialogs {
  public:
    void open(const std::string& title, const std::string& heading, const std::string& cancel_label,
              std::shared_ptr<ProgressExchange> exchange) override {
        auto window = std::make_shared<Window>();
        window->exchange = exchange;
        // The waker must not keep a closed window alive: the exchange
        // outlives it in the worker's hands.
        exchange->set_waker([weak = std::weak_ptr<Window>(window)] {
            post_to_ui([weak] {
                if (auto w = weak.lock()) catch_up(*w);
            });
        });
        post_to_ui([window, title, heading, cancel_label] {
            create(window, title, heading, cancel_label);
        });
    }
};

}  // namespace

std::unique_ptr<ProgressDialogs> make_system_progress_dialogs() {
    return std::make_unique<GtkProgressDialogs>();
}

}  // namespace tamri
