// The web view's permission requests for the main window. The engine's page
// may use the microphone and the camera once the user allows it in a dialog
// of ours; every other origin, a frame of one included, our own pages, and
// every other kind of permission are refused without asking.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/portable/media_permissions.h"
#include "platform/windows/webview/com_win.h"

namespace tamri::win {

class PermissionRequests {
  public:
    // `owner`: the window the dialog belongs to; `showing`: whether it is
    // on the screen now (a dialog waits while it is hidden or minimised).
    PermissionRequests(HWND owner, std::function<bool()> showing,
                       std::optional<std::string> data_dir);
    PermissionRequests(const PermissionRequests&) = delete;
    PermissionRequests& operator=(const PermissionRequests&) = delete;
    // Whatever still waits is refused: a page never waits for ever.
    ~PermissionRequests();

    // The web view's event. `page`: the address its main frame shows.
    void requested(ICoreWebView2PermissionRequestedEventArgs* args, const std::string& page,
                   std::optional<std::uint16_t> engine_port);
    // The window is on the screen again: a waiting request is asked now.
    void window_shown();
    // The window's page is not the engine's any more (it left, the engine
    // moved to another port, the view went with its process).
    void page_left();

  private:
    struct Waiting {
        ComPtr<ICoreWebView2PermissionRequestedEventArgs> args;
        ComPtr<ICoreWebView2Deferral> deferral;
    };

    void apply(const MediaPrompts::Steps& steps);
    void open_dialog(MediaKinds kinds);
    void show_dialog(MediaKinds kinds, std::uint64_t number);
    void close_dialog();
    static HRESULT CALLBACK on_dialog_event(HWND dialog, UINT event, WPARAM, LPARAM, LONG_PTR data);

    HWND owner_;
    std::function<bool()> showing_;
    MediaPermissions permissions_;
    MediaPrompts prompts_;
    std::map<MediaPrompts::Id, Waiting> waiting_;
    MediaPrompts::Id next_id_ = 0;
    // Dialogs are numbered as asked for; those up to `dialogs_closed_` need
    // no answer any more (answered, or closed by us), so one still coming
    // up is never shown and a late return of one closed is no answer.
    std::uint64_t dialogs_asked_ = 0;
    std::uint64_t dialogs_closed_ = 0;
    std::uint64_t dialog_shown_ = 0;  // the number of the one on the screen
    HWND dialog_ = nullptr;           // while it is on the screen
    // Tasks posted for later find out through this whether we still exist.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// A page never captures the screen: the runtime would otherwise show its own
// picker and ask the user for what the product never offers. A runtime too
// old to tell the shell shows its picker still.
void refuse_screen_capture(ICoreWebView2* view);

}  // namespace tamri::win
