/*
 * Shows a page's script dialogs as GTK message dialogs and passes the user's response back to
 * WebKit. The signal handler builds the dialog, takes a reference on the request and returns at
 * once, so the answer comes later from the main loop. A heap-allocated record carries the request
 * between the callbacks and is freed with the signal connection.
 */
#include "platform/linux/script_dialogs_gtk.h"

namespace tamri {
namespace {

// Pages cannot name the reason for leaving: the text is ours, as browsers do.
constexpr const char* kLeaveText = "Leave this page? Changes you made may not be saved.";

// One open dialog: the web view's request, held until the user answers.
struct Pending {
    WebKitScriptDialog* request = nullptr;
    GtkEntry* entry = nullptr;  // prompt only
};

// Any response other than OK counts as a refusal: Escape arrives as GTK_RESPONSE_DELETE_EVENT, so
// a confirm gets false.
void answer(GtkDialog* dialog, gint response, gpointer data) {
    auto* pending = static_cast<Pending*>(data);
    if (pending->request) {
        const bool accepted = response == GTK_RESPONSE_OK;
        switch (webkit_script_dialog_get_dialog_type(pending->request)) {
            case WEBKIT_SCRIPT_DIALOG_CONFIRM:
            case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
                webkit_script_dialog_confirm_set_confirmed(pending->request, accepted);
                break;
            case WEBKIT_SCRIPT_DIALOG_PROMPT:
                // Left unset, the page's prompt() returns null, as for a cancel.
                if (accepted)
                    webkit_script_dialog_prompt_set_text(pending->request,
                                                         gtk_entry_get_text(pending->entry));
                break;
            case WEBKIT_SCRIPT_DIALOG_ALERT:
                break;
        }
        webkit_script_dialog_close(pending->request);
        webkit_script_dialog_unref(pending->request);
        // Cleared so that forget, which runs later on the same record, does not close and release
        // the request a second time.
        pending->request = nullptr;
    }
    // Must come last: destroying the dialog drops the signal connection, which can free pending,
    // and takes the entry whose text was read above.
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

// Runs when the "response" connection is released, after an answer or without one, and is the only
// place that deletes the record.
void forget(gpointer data, GClosure*) {
    auto* pending = static_cast<Pending*>(data);
    // Destroyed without an answer (the window went first): a cancel.
    if (pending->request) {
        webkit_script_dialog_close(pending->request);
        webkit_script_dialog_unref(pending->request);
    }
    delete pending;
}

gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* request, gpointer data) {
    auto* parent = static_cast<GtkWindow*>(data);
    const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(request);
    const bool leaving = type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM;
    const char* message = leaving ? kLeaveText : webkit_script_dialog_get_message(request);

    // The page's text goes in as an argument to "%s", so a percent sign in it is shown as it is
    // and not read as a format.
    GtkWidget* dialog = gtk_message_dialog_new(
        parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        type == WEBKIT_SCRIPT_DIALOG_ALERT ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION,
        GTK_BUTTONS_NONE, "%s", message ? message : "");
    gtk_window_set_title(GTK_WINDOW(dialog), gtk_window_get_title(parent));
    if (type != WEBKIT_SCRIPT_DIALOG_ALERT)
        gtk_dialog_add_button(GTK_DIALOG(dialog), leaving ? "Stay" : "Cancel",
                              GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(dialog), leaving ? "Leave" : "OK", GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);

    // The extra reference keeps the request usable after this handler returns; answer or forget
    // gives it back.
    auto* pending = new Pending{webkit_script_dialog_ref(request), nullptr};
    if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
        GtkWidget* entry = gtk_entry_new();
        const char* initial = webkit_script_dialog_prompt_get_default_text(request);
        gtk_entry_set_text(GTK_ENTRY(entry), initial ? initial : "");
        // Enter in the text field triggers the default response, which is OK.
        gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
        GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
        gtk_container_add(GTK_CONTAINER(area), entry);
        gtk_widget_show(entry);
        pending->entry = GTK_ENTRY(entry);
    }
    g_signal_connect_data(dialog, "response", G_CALLBACK(answer), pending, forget,
                          GConnectFlags(0));
    gtk_window_present(GTK_WINDOW(dialog));
    return TRUE;  // ours: the web view shows nothing of its own
}

}  // namespace

void show_script_dialogs(WebKitWebView* view, GtkWindow* parent) {
    g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), parent);
}

}  // namespace tamri
