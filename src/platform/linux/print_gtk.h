// Printing the page: window.print() and Ctrl+P (when the page leaves the key
// alone) open the system's print dialog, one at a time however often the
// page asks.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace tamri {

class PagePrinting {
  public:
    PagePrinting(GtkWindow* window, WebKitWebView* view);
    PagePrinting(const PagePrinting&) = delete;
    PagePrinting& operator=(const PagePrinting&) = delete;

  private:
    static gboolean on_print(WebKitWebView*, WebKitPrintOperation* operation, gpointer self);
    static gboolean on_key(GtkWidget*, GdkEventKey* event, gpointer self);
    void run(WebKitPrintOperation* operation);

    GtkWindow* window_;
    WebKitWebView* view_;
    bool open_ = false;
};

}  // namespace tamri
