// Drops onto the web view: the page's drop handler gets what the user lets
// go of, and nothing else comes of a drop. The web view would otherwise load
// a dropped address the page does not take in the window, and run a dropped
// script address in the page.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "platform/portable/dropped_addresses.h"

namespace tamri {

class DropGuard {
  public:
    // Watches the drags over `view`, which lives as long as the window.
    explicit DropGuard(WebKitWebView* view);
    DropGuard(const DropGuard&) = delete;
    DropGuard& operator=(const DropGuard&) = delete;

    // Whether a navigation to `uri` is the web view loading a drop that the
    // page did not take; the window then stays where it is.
    bool is_drop_load(const char* uri);

  private:
    // Ahead of the web view's own handling of each.
    static gboolean on_motion(GtkWidget*, GdkDragContext* context, gint, gint, guint time,
                              gpointer self);
    static void on_data(GtkWidget* view, GdkDragContext* context, gint, gint,
                        GtkSelectionData* data, guint, guint time, gpointer self);
    static gboolean on_drop(GtkWidget* view, GdkDragContext* context, gint, gint, guint time,
                            gpointer self);
    // Starts afresh for a drag not seen before.
    void follow(GdkDragContext* context);

    DroppedAddresses addresses_;
    bool refused_ = false;  // the drag under way carries a script address
};

}  // namespace tamri
