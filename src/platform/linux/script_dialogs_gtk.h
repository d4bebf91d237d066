// The web view's script dialogs (alert, confirm, prompt, leaving a page)
// shown as dialogs of the window.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace tamri {

// Each dialog is modal to `parent` and gives the page the user's answer;
// closing it is a cancel. The page waits, the shell does not.
void show_script_dialogs(WebKitWebView* view, GtkWindow* parent);

}  // namespace tamri
