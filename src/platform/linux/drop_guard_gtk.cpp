#include "platform/linux/drop_guard_gtk.h"

#include <memory>
#include <string>

namespace tamri {
namespace {

// Marks a drag as seen on its context, which GTK makes anew for each drag:
// a later drag is told apart even where its context takes the memory of an
// earlier one.
constexpr const char* kSeenKey = "tamri-drop-seen";

std::string selection_text(GtkSelectionData* data) {
    const gint length = gtk_selection_data_get_length(data);
    const guchar* bytes = gtk_selection_data_get_data(data);
    if (length <= 0 || !bytes) return {};
    return std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
}

}  // namespace

DropGuard::DropGuard(WebKitWebView* view) {
    g_signal_connect(view, "drag-motion", G_CALLBACK(&DropGuard::on_motion), this);
    g_signal_connect(view, "drag-data-received", G_CALLBACK(&DropGuard::on_data), this);
    g_signal_connect(view, "drag-drop", G_CALLBACK(&DropGuard::on_drop), this);
}

void DropGuard::follow(GdkDragContext* context) {
    if (g_object_get_data(G_OBJECT(context), kSeenKey)) return;
    g_object_set_data(G_OBJECT(context), kSeenKey, GINT_TO_POINTER(1));
    addresses_.clear();
    refused_ = false;
}

gboolean DropGuard::on_motion(GtkWidget* view, GdkDragContext* context, gint, gint, guint time,
                              gpointer self) {
    auto* guard = static_cast<DropGuard*>(self);
    guard->follow(context);
    if (!guard->refused_) return FALSE;  // the web view's own handling
    gdk_drag_status(context, static_cast<GdkDragAction>(0), time);
    g_signal_stop_emission_by_name(view, "drag-motion");
    return TRUE;
}

void DropGuard::on_data(GtkWidget* view, GdkDragContext* context, gint, gint,
                        GtkSelectionData* data, guint, guint time, gpointer self) {
    auto* guard = static_cast<DropGuard*>(self);
    guard->follow(context);
    const std::unique_ptr<gchar, decltype(&g_free)> type_name{
        gdk_atom_name(gtk_selection_data_get_target(data)), &g_free};
    const std::string type = type_name ? type_name.get() : "";
    if (type == "text/uri-list") {
        guard->addresses_.note_uri_list(selection_text(data));
    } else if (type == "_NETSCAPE_URL") {
        guard->addresses_.note_address_and_title(selection_text(data));
    }
    if (!guard->refused_ && !guard->addresses_.carries_script()) return;
    // The web view never sees this drag whole, so it neither takes it nor
    // answers for it: the refusal is ours to say.
    guard->refused_ = true;
    g_signal_stop_emission_by_name(view, "drag-data-received");
    gdk_drag_status(context, static_cast<GdkDragAction>(0), time);
}

gboolean DropGuard::on_drop(GtkWidget* view, GdkDragContext* context, gint, gint, guint time,
                            gpointer self) {
    auto* guard = static_cast<DropGuard*>(self);
    guard->follow(context);
    if (!guard->refused_) {
        guard->addresses_.dropped();
        return FALSE;  // the web view gives it to the page
    }
    gtk_drag_finish(context, FALSE, FALSE, time);
    g_signal_stop_emission_by_name(view, "drag-drop");
    return TRUE;
}

bool DropGuard::is_drop_load(const char* uri) {
    return uri && addresses_.takes(uri);
}

}  // namespace tamri
