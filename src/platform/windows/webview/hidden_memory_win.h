// A web view out of sight for a while asks its runtime to keep its memory
// low; shown again, it is back to normal at once. Pages keep running: the
// engine's page may still have to notify, so nothing is suspended.
#pragma once

#include <windows.h>

#include <chrono>

#include "platform/windows/webview/com_win.h"

namespace tamri::win {

// Long enough that a glance at the window from the tray, or a short
// minimise, finds the page as it was (a low level may trim what the next
// paint needs); short enough that a window left hidden soon costs little.
inline constexpr std::chrono::seconds kLightWhenHiddenAfter{30};

class HiddenMemoryLevel {
  public:
    HiddenMemoryLevel() = default;
    HiddenMemoryLevel(const HiddenMemoryLevel&) = delete;
    HiddenMemoryLevel& operator=(const HiddenMemoryLevel&) = delete;
    ~HiddenMemoryLevel() { detach(); }

    // A new web view of `window`; `showing`: whether the window is on the
    // screen. A runtime without the level is left as it is.
    void attach(HWND window, ICoreWebView2* view, bool showing);
    // The web view goes (closed, or lost with its browser process).
    void detach();
    // The window began or stopped being on the screen.
    void showing_changed(bool showing);

  private:
    static void CALLBACK on_timer(HWND window, UINT, UINT_PTR id, DWORD);
    UINT_PTR timer_id() const { return reinterpret_cast<UINT_PTR>(this); }
    void set(COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL level);
    void stop_timer();

    HWND window_ = nullptr;  // whose timer counts the while
    ComPtr<ICoreWebView2_19> view_;
    bool low_ = false;
    bool timing_ = false;
};

}  // namespace tamri::win
