#include "platform/dialogs.h"

#include <gtk/gtk.h>

#include <future>

#include "platform/linux/ui_thread_gtk.h"

namespace tamri {
namespace {

using Promise = std::promise<OfferAnswer>;

// What the "response" handler needs: the worker's promise and the check box
// to read when the dialog closes.
struct Pending {
    std::shared_ptr<Promise> answer;
    GtkToggleButton* check_box = nullptr;  // owned by the dialog
};

// Expandable details under the message: a wrapped label, plain text (never
// markup), in a scrolled area so long notes do not stretch the dialog.
GtkWidget* details_expander(const std::string& label, const std::string& details) {
    GtkWidget* text = gtk_label_new(nullptr);
    gtk_label_set_text(GTK_LABEL(text), details.c_str());
    gtk_label_set_use_markup(GTK_LABEL(text), FALSE);
    gtk_label_set_line_wrap(GTK_LABEL(text), TRUE);
    gtk_label_set_line_wrap_mode(GTK_LABEL(text), PANGO_WRAP_WORD_CHAR);
    gtk_label_set_max_width_chars(GTK_LABEL(text), 60);
    gtk_label_set_xalign(GTK_LABEL(text), 0.0f);
    gtk_label_set_yalign(GTK_LABEL(text), 0.0f);

    GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER,
                                   GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scrolled), TRUE);
    gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(scrolled), 240);
    gtk_container_add(GTK_CONTAINER(scrolled), text);

    GtkWidget* expander = gtk_expander_new(label.c_str());
    gtk_container_add(GTK_CONTAINER(expander), scrolled);
    gtk_widget_show_all(expander);
    return expander;
}

void present(const OfferDialog& form, const std::shared_ptr<Promise>& answer) {
    const bool message_form = form.buttons.accept.empty();
    GtkWidget* dialog = gtk_message_dialog_new(
        nullptr, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_INFO,
        message_form ? GTK_BUTTONS_OK : GTK_BUTTONS_NONE, "%s", form.text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), form.title.c_str());
    // GTK 3 shows no icon for the message type by itself. The image comes
    // from the icon theme (scripts/setup and the package bring one), and
    // where none has it the dialog simply has no icon.
    GtkWidget* icon = gtk_image_new_from_icon_name("dialog-information", GTK_ICON_SIZE_DIALOG);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_message_dialog_set_image(GTK_MESSAGE_DIALOG(dialog), icon);
    G_GNUC_END_IGNORE_DEPRECATIONS
    gtk_widget_show(icon);

    GtkWidget* message_area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
    if (form.details) {
        gtk_box_pack_start(GTK_BOX(message_area),
                           details_expander(form.details_label, *form.details), FALSE, FALSE, 0);
    }
    auto* pending = new Pending{answer, nullptr};
    if (form.check_box) {
        GtkWidget* check = gtk_check_button_new_with_label(form.check_box->c_str());
        gtk_widget_show(check);
        gtk_box_pack_start(GTK_BOX(message_area), check, FALSE, FALSE, 0);
        pending->check_box = GTK_TOGGLE_BUTTON(check);
    }
    if (!message_form) {
        gtk_dialog_add_button(GTK_DIALOG(dialog), form.buttons.decline.c_str(),
                              GTK_RESPONSE_REJECT);
        GtkWidget* accept = gtk_dialog_add_button(GTK_DIALOG(dialog), form.buttons.accept.c_str(),
                                                  GTK_RESPONSE_ACCEPT);
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
        // The accept button has the focus, as without details or a check
        // box, so Enter still installs rather than toggling either.
        gtk_widget_grab_focus(accept);
    }
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
            auto* p = static_cast<Pending*>(data);
            if (p->answer) {
                p->answer->set_value(OfferAnswer{
                    .accepted = response == GTK_RESPONSE_ACCEPT,
                    .checked = p->check_box && gtk_toggle_button_get_active(p->check_box),
                });
                p->answer.reset();
            }
            gtk_widget_destroy(GTK_WIDGET(d));
        }),
        pending,
        +[](gpointer data, GClosure*) {
            auto* p = static_cast<Pending*>(data);
            // Destroyed without an answer: closed some other way.
            if (p->answer) p->answer->set_value(OfferAnswer{});
            delete p;
        },
        GConnectFlags(0));
    gtk_window_present(GTK_WINDOW(dialog));
}

class GtkDialogs final : public Dialogs {
  public:
    Result<bool> show(const std::string& title, const std::string& text,
                      const DialogButtons& buttons) override {
        Result<OfferAnswer> answer =
            offer(OfferDialog{.title = title, .text = text, .buttons = buttons});
        if (!answer) return std::unexpected(answer.error());
        return answer->accepted;
    }

    Result<OfferAnswer> offer(const OfferDialog& form) override {
        // Waiting here on the UI thread would never end: the dialog needs it.
        if (on_ui_thread()) return fail("dialogs are shown from worker threads only");
        auto answer = std::make_shared<Promise>();
        std::future<OfferAnswer> result = answer->get_future();
        post_to_ui([form, answer] { present(form, answer); });
        return result.get();
    }
};

}  // namespace

std::unique_ptr<Dialogs> make_system_dialogs() {
    return std::make_unique<GtkDialogs>();
}

}  // namespace tamri
