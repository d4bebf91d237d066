// Find in page: a search bar of ours above the web view, over the web view's
// find controller. Case-insensitive, wrapping around, with the matches
// counted. Ctrl+F opens it, F3 and Shift+F3 (Enter and Shift+Enter in it)
// go to the next and the previous match, Escape closes it and gives the
// page its focus back.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

namespace tamri {

class FindBar {
  public:
    // Puts the bar and `view` into a box that takes the view's place in
    // `window`. Both live as long as the window, which is never destroyed.
    FindBar(GtkWindow* window, WebKitWebView* view);
    FindBar(const FindBar&) = delete;
    FindBar& operator=(const FindBar&) = delete;

  private:
    // Keys the focused widget (the page, or the bar's entry) left alone.
    static gboolean on_key(GtkWidget*, GdkEventKey* event, gpointer self);
    static gboolean on_entry_key(GtkWidget*, GdkEventKey* event, gpointer self);
    void open();
    void close();
    void find(bool backwards);
    void show_count(guint matches);
    std::string text() const;

    WebKitWebView* view_;
    WebKitFindController* finder_;
    GtkWidget* bar_;
    GtkWidget* entry_;
    GtkWidget* count_;
};

}  // namespace tamri
