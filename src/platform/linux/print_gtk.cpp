#include "platform/linux/print_gtk.h"

#include "platform/linux/gobject_ptr.h"

namespace tamri {

PagePrinting::PagePrinting(GtkWindow* window, WebKitWebView* view) : window_(window), view_(view) {
    g_signal_connect(view, "print", G_CALLBACK(&PagePrinting::on_print), this);
    // After the page has had the key: one it takes stays the page's.
    g_signal_connect_after(window, "key-press-event", G_CALLBACK(&PagePrinting::on_key), this);
}

gboolean PagePrinting::on_print(WebKitWebView*, WebKitPrintOperation* operation, gpointer self) {
    static_cast<PagePrinting*>(self)->run(operation);
    return TRUE;  // handled: never the web view's own second dialog
}

gboolean PagePrinting::on_key(GtkWidget*, GdkEventKey* event, gpointer data) {
    const auto mods = event->state & gtk_accelerator_get_default_mod_mask();
    if (mods != GDK_CONTROL_MASK || (event->keyval != GDK_KEY_p && event->keyval != GDK_KEY_P))
        return FALSE;
    auto* self = static_cast<PagePrinting*>(data);
    GObjectPtr<WebKitPrintOperation> operation(webkit_print_operation_new(self->view_));
    self->run(operation.get());
    return TRUE;
}

void PagePrinting::run(WebKitPrintOperation* operation) {
    // The dialog runs a loop of its own, in which the page may ask again.
    if (open_) return;
    open_ = true;
    webkit_print_operation_run_dialog(operation, window_);
    open_ = false;
}

}  // namespace tamri
