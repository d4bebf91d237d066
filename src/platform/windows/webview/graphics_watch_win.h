// The graphics watch of the window: fed what its web view reports, with a
// timer of the window's for the splash page's first-paint wait, and told
// when it is time to switch to the safe graphics mode.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <string_view>

#include "platform/portable/graphics_watch.h"

namespace tamri::win {

class WindowGraphicsWatch {
  public:
    // `on_switch` gets why; called at most once, on the UI thread.
    using Switch = std::function<void(std::string_view why)>;
    WindowGraphicsWatch(GraphicsMode mode, Switch on_switch);
    WindowGraphicsWatch(const WindowGraphicsWatch&) = delete;
    WindowGraphicsWatch& operator=(const WindowGraphicsWatch&) = delete;
    ~WindowGraphicsWatch();

    // The window whose timer counts the wait, once it exists.
    void attach(HWND window) { window_ = window; }

    // A content, GPU or browser process of the web view ended unasked.
    void process_failed();
    // The main frame finished loading `url`, or a new document starts there.
    void loaded(const std::string& url, bool success);
    void leaving_for(const std::string& url);
    void showing_changed(bool showing);
    // Our splash page says it painted its first frame.
    void splash_painted();

  private:
    static void CALLBACK on_timer(HWND window, UINT, UINT_PTR id, DWORD);
    UINT_PTR timer_id() const { return reinterpret_cast<UINT_PTR>(this); }
    void follow(std::optional<std::string_view> why);
    // The timer runs while the wait does, set for its end.
    void update_timer();

    GraphicsWatch watch_;
    Switch on_switch_;
    HWND window_ = nullptr;
    bool timing_ = false;
};

}  // namespace tamri::win
