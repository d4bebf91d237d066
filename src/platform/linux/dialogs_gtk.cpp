#include "platform/dialogs.h"

#include <gtk/gtk.h>

#include <future>

#include "platform/linux/ui_thread_gtk.h"

namespace tamri {
namespace {

class GtkDialogs final : public Dialogs {
  public:
    Result<bool> show(const std::string& title, const std::string& text,
                      const DialogButtons& buttons) override {
        // Waiting here on the UI thread would never end: the dialog needs it.
        if (on_ui_thread()) return fail("dialogs are shown from worker threads only");
        auto answer = std::make_shared<std::promise<bool>>();
        std::future<bool> result = answer->get_future();
        post_to_ui([title, text, buttons, answer] {
            GtkWidget* dialog = gtk_message_dialog_new(
                nullptr, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_INFO,
                buttons.accept.empty() ? GTK_BUTTONS_OK : GTK_BUTTONS_NONE, "%s", text.c_str());
            gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
            // GTK 3 shows no icon for the message type by itself. The
            // image comes from the icon theme (scripts/setup and the
            // package bring one), and where none has it the dialog simply
            // has no icon.
            GtkWidget* icon = gtk_image_new_from_icon_name("dialog-information", GTK_ICON_SIZE_DIALOG);
            G_GNUC_BEGIN_IGNORE_DEPRECATIONS
            gtk_message_dialog_set_image(GTK_MESSAGE_DIALOG(dialog), icon);
            G_GNUC_END_IGNORE_DEPRECATIONS
            gtk_widget_show(icon);
            if (!buttons.accept.empty()) {
                gtk_dialog_add_button(GTK_DIALOG(dialog), buttons.decline.c_str(),
                                      GTK_RESPONSE_REJECT);
                gtk_dialog_add_button(GTK_DIALOG(dialog), buttons.accept.c_str(),
                                      GTK_RESPONSE_ACCEPT);
                gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
            }
            auto* slot = new std::shared_ptr<std::promise<bool>>(answer);
            g_signal_connect_data(
                dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
                    auto* p = static_cast<std::shared_ptr<std::promise<bool>>*>(data);
                    if (*p) {
                        (*p)->set_value(response == GTK_RESPONSE_ACCEPT);
                        p->reset();
                    }
                    gtk_widget_destroy(GTK_WIDGET(d));
                }),
                slot,
                +[](gpointer data, GClosure*) {
                    auto* p = static_cast<std::shared_ptr<std::promise<bool>>*>(data);
                    // Destroyed without an answer: closed some other way.
                    if (*p) (*p)->set_value(false);
                    delete p;
                },
                GConnectFlags(0));
            gtk_window_present(GTK_WINDOW(dialog));
        });
        return result.get();
    }
};

}  // namespace

std::unique_ptr<Dialogs> make_system_dialogs() {
    return std::make_unique<GtkDialogs>();
}

}  // namespace tamri
