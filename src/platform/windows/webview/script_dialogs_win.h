// The web view's script dialogs (alert, confirm, prompt, leaving a page)
// shown as native dialogs owned by the window.
#pragma once

#include "platform/windows/webview/com_win.h"

namespace tamri::win {

// Answers the web view's request with the user's choice; closing a dialog is
// a cancel. The dialog opens from the UI thread's queue, after the event
// has returned, so no modal loop runs inside the web view's callback; the
// page waits meanwhile, the shell does not.
void show_script_dialog(HWND owner, ICoreWebView2ScriptDialogOpeningEventArgs* args);

}  // namespace tamri::win
