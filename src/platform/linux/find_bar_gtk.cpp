/*
 * Puts a search bar above the web view and turns typing, buttons and keys into calls on WebKit's
 * find controller. Each of these ends in find(), which starts a search or steps through the
 * current one; the answers come back later as signals, and a found text leads to a separate count
 * that show_count displays. Closing runs the other way round: search mode is switched off on the
 * bar, and the property's notification then calls close() to tidy up.
 */
#include "platform/linux/find_bar_gtk.h"

namespace tamri {
namespace {

// Shared by the search and the count, so that both go by the same idea of a match.
constexpr guint32 kOptions = WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;
// Enough for any page a person reads; counting stops there.
constexpr guint kMaxMatches = 1000;

GdkModifierType modifiers(const GdkEventKey* event) {
    // Drops Caps Lock, Num Lock and the like from the state, so callers can compare the result
    // with ==: Ctrl+F with Num Lock on still gives exactly GDK_CONTROL_MASK.
    return GdkModifierType(event->state & gtk_accelerator_get_default_mod_mask());
}

}  // namespace

FindBar::FindBar(GtkWindow* window, WebKitWebView* view)
    : view_(view), finder_(webkit_web_view_get_find_controller(view)) {
    entry_ = gtk_search_entry_new();
    gtk_entry_set_width_chars(GTK_ENTRY(entry_), 30);
    count_ = gtk_label_new("");
    GtkWidget* previous = gtk_button_new_from_icon_name("go-up-symbolic", GTK_ICON_SIZE_BUTTON);
    GtkWidget* next = gtk_button_new_from_icon_name("go-down-symbolic", GTK_ICON_SIZE_BUTTON);
    gtk_widget_set_tooltip_text(previous, "Previous match (Shift+F3)");
    gtk_widget_set_tooltip_text(next, "Next match (F3)");
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    for (GtkWidget* w : {entry_, previous, next, count_}) gtk_container_add(GTK_CONTAINER(row), w);
    bar_ = gtk_search_bar_new();
    gtk_search_bar_set_show_close_button(GTK_SEARCH_BAR(bar_), TRUE);
    gtk_container_add(GTK_CONTAINER(bar_), row);
    // The entry sits in a row, not directly in the bar, so the bar has to be told which entry is
    // its own.
    gtk_search_bar_connect_entry(GTK_SEARCH_BAR(bar_), GTK_ENTRY(entry_));

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(box), bar_);
    // `view` must not have a parent yet. It expands into whatever height the bar leaves.
    gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(view), TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window), box);
    gtk_widget_show_all(box);

    g_signal_connect(entry_, "search-changed", G_CALLBACK(+[](GtkSearchEntry*, gpointer self) {
                         static_cast<FindBar*>(self)->find(false);
                     }),
                     this);
    g_signal_connect(entry_, "key-press-event", G_CALLBACK(&FindBar::on_entry_key), this);
    g_signal_connect(previous, "clicked", G_CALLBACK(+[](GtkButton*, gpointer self) {
                         static_cast<FindBar*>(self)->find(true);
                     }),
                     this);
    g_signal_connect(next, "clicked", G_CALLBACK(+[](GtkButton*, gpointer self) {
                         static_cast<FindBar*>(self)->find(false);
                     }),
                     this);
    // Closed by Escape or its close button as much as by us.
    g_signal_connect(bar_, "notify::search-mode-enabled",
                     G_CALLBACK(+[](GObject* bar, GParamSpec*, gpointer self) {
                         // The notification comes for opening too; only the change to off ends the
                         // search.
                         if (!gtk_search_bar_get_search_mode(GTK_SEARCH_BAR(bar)))
                             static_cast<FindBar*>(self)->close();
                     }),
                     this);
    g_signal_connect(finder_, "found-text", G_CALLBACK(+[](WebKitFindController*, guint, gpointer self) {
                         auto* bar = static_cast<FindBar*>(self);
                         // The number that comes with the signal is ignored; the count asked for
                         // here arrives in "counted-matches".
                         webkit_find_controller_count_matches(bar->finder_, bar->text().c_str(),
                                                              kOptions, kMaxMatches);
                     }),
                     this);
    g_signal_connect(finder_, "counted-matches",
                     G_CALLBACK(+[](WebKitFindController*, guint matches, gpointer self) {
                         static_cast<FindBar*>(self)->show_count(matches);
                     }),
                     this);
    g_signal_connect(finder_, "failed-to-find-text",
                     G_CALLBACK(+[](WebKitFindController*, gpointer self) {
                         static_cast<FindBar*>(self)->show_count(0);
                     }),
                     this);
    // After the window's own handling, which hands a key to the page first:
    // the page's unhandled keys come back up here, one it took does not.
    g_signal_connect_after(window, "key-press-event", G_CALLBACK(&FindBar::on_key), this);
}

gboolean FindBar::on_key(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* self = static_cast<FindBar*>(data);
    const GdkModifierType mods = modifiers(event);
    const bool open = gtk_search_bar_get_search_mode(GTK_SEARCH_BAR(self->bar_));
    // With Caps Lock on, the key arrives as the capital letter although Shift is not held.
    if (mods == GDK_CONTROL_MASK && (event->keyval == GDK_KEY_f || event->keyval == GDK_KEY_F)) {
        self->open();
        return TRUE;
    }
    if (event->keyval == GDK_KEY_F3 && (mods == 0 || mods == GDK_SHIFT_MASK)) {
        // A bar already open is left as it is, so F3 pressed in the page does not move the focus
        // to the entry.
        if (!open) self->open();
        self->find(mods == GDK_SHIFT_MASK);
        return TRUE;
    }
    if (event->keyval == GDK_KEY_Escape && mods == 0 && open) {
        // No direct call of close(): the notification of this change makes it.
        gtk_search_bar_set_search_mode(GTK_SEARCH_BAR(self->bar_), FALSE);
        return TRUE;
    }
    return FALSE;
}

gboolean FindBar::on_entry_key(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* self = static_cast<FindBar*>(data);
    if (event->keyval != GDK_KEY_Return && event->keyval != GDK_KEY_KP_Enter) return FALSE;
    const GdkModifierType mods = modifiers(event);
    // Enter with Ctrl, Alt or another such modifier is left to the entry's own handling.
    if (mods != 0 && mods != GDK_SHIFT_MASK) return FALSE;
    self->find(mods == GDK_SHIFT_MASK);
    return TRUE;
}

void FindBar::open() {
    gtk_search_bar_set_search_mode(GTK_SEARCH_BAR(bar_), TRUE);
    gtk_widget_grab_focus(entry_);
    // Selects the whole text, -1 being its end, so that typing replaces the previous search while
    // Enter can still repeat it.
    gtk_editable_select_region(GTK_EDITABLE(entry_), 0, -1);
}

// Only the tidying after the bar has closed; calling this alone would leave the bar visible. To
// close it, switch its search mode off.
void FindBar::close() {
    webkit_find_controller_search_finish(finder_);
    gtk_label_set_text(GTK_LABEL(count_), "");
    gtk_widget_grab_focus(GTK_WIDGET(view_));
}

// Reads the entry afresh on each call. After a search for "cat", Enter with "cat" still there
// steps to the next match, while "cats" starts a new search. An empty entry ends the search and
// clears the count instead.
void FindBar::find(bool backwards) {
    const std::string wanted = text();
    if (wanted.empty()) {
        webkit_find_controller_search_finish(finder_);
        gtk_label_set_text(GTK_LABEL(count_), "");
        return;
    }
    // A new text starts a search; the same one steps through its matches.
    const char* searched = webkit_find_controller_get_search_text(finder_);
    // The search text is null until a first search has been made.
    if (searched && wanted == searched) {
        if (backwards)
            webkit_find_controller_search_previous(finder_);
        else
            webkit_find_controller_search_next(finder_);
        return;
    }
    webkit_find_controller_search(
        finder_, wanted.c_str(), kOptions | (backwards ? WEBKIT_FIND_OPTIONS_BACKWARDS : 0),
        kMaxMatches);
}

// Zero comes from a failed search as well as from a count. 0 gives "No matches", 1 gives "1 match"
// and 5 gives "5 matches".
void FindBar::show_count(guint matches) {
    const std::string label = matches == 0   ? std::string("No matches")
                              : matches == 1 ? std::string("1 match")
                                             : std::to_string(matches) + " matches";
    gtk_label_set_text(GTK_LABEL(count_), label.c_str());
}

// Returns a copy, since the entry owns the characters and may change them with the next edit.
std::string FindBar::text() const { return gtk_entry_get_text(GTK_ENTRY(entry_)); }

}  // namespace tamri
