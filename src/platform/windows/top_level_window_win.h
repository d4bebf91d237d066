// What every window of the shell is on Windows, whatever it shows: a Win32
// top-level window with the inner size and minimum inner size of its spec in
// logical pixels (scaled by the DPI of the monitor it is on, and again when it
// moves to another), the program's icon, and a close button that asks the
// close handler instead of destroying the window.
//
// Its place (normal rectangle and maximised state) is restored from the
// spec when it is made, fitted to the monitors there are, and reported to
// the spec's on_place_changed once a move or resize has ended.
//
// A window kind derives from it, creates the native window with
// create_native(), adds its content and implements navigate() and
// eval_script(). main_window_win.h says which kinds there are.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "platform/window.h"
#include "platform/windows/full_screen_win.h"

namespace tamri::win {

class TopLevelWindow : public Window {
  public:
    TopLevelWindow(const TopLevelWindow&) = delete;
    TopLevelWindow& operator=(const TopLevelWindow&) = delete;
    ~TopLevelWindow() override;

    const std::string& label() const override { return label_; }
    Result<void> show() override;
    Result<void> hide() override;
    Result<void> unminimize() override;
    Result<void> set_focus() override;
    std::string title() const override;
    bool is_visible() const override;
    InnerSize inner_size() const override;  // logical pixels

    // A window without web content never shows an error page.
    Result<void> leave_error_page() override { return {}; }
    Result<void> reload_shown_page() override { return fail(kNoShownPage); }
    // Nor any request.
    void set_engine_port(std::optional<std::uint16_t>) override {}

  protected:
    TopLevelWindow(std::string label, CloseHandler on_close);

    // Creates the native window, hidden, at the spec's saved place where it
    // still fits a monitor, else at the system's default position with the
    // spec's inner size. The caller shows it when its content is in place
    // (spec.visible); a saved maximised window is maximised as it is first
    // shown.
    Result<void> create_native(const WindowSpec& spec);
    HWND hwnd() const { return hwnd_; }

    // The client area has a new size (resizing, a DPI change, restoring).
    virtual void on_client_resized(const RECT& client) { (void)client; }
    // The window moved on the screen.
    virtual void on_moved() {}
    // The window got the keyboard focus; content of its own takes it over.
    virtual void on_focused() {}
    // The window began or stopped being on the screen: shown and not
    // minimised. Told once per change, so content can stop drawing while
    // nobody can see it.
    virtual void on_showing_changed(bool showing) { (void)showing; }
    // On the screen now: shown and not minimised.
    bool showing() const;

    // A page's full screen: the window covers its monitor without a frame,
    // and keeps the place it had before, which it gets back on leaving or
    // being hidden.
    // The page's full screen changed to `page_full_screen` (or was told
    // again); true when the page is to be asked to leave it, as a window off
    // the screen cannot be full screen.
    bool follow_page_full_screen(bool page_full_screen);
    void leave_full_screen();
    bool full_screen() const { return full_screen_.active(); }

  private:
    static LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
    LRESULT handle(UINT msg, WPARAM wparam, LPARAM lparam);
    // Outer size for an inner size in logical pixels at the window's DPI.
    SIZE outer_size(int logical_width, int logical_height) const;
    void load_icons();
    void showing_is(bool showing);
    void restore_place(const WindowPlace& saved);
    // A move or resize happened: reported once the window has settled.
    void place_changed();
    void report_place();

    std::string label_;
    CloseHandler on_close_;
    HWND hwnd_ = nullptr;
    HICON big_icon_ = nullptr;
    HICON small_icon_ = nullptr;
    int min_width_ = 0;  // logical pixels
    int min_height_ = 0;
    bool showing_ = false;  // as last told to on_showing_changed
    std::function<void(const WindowPlace&)> on_place_changed_;
    bool tracking_place_ = false;    // after creation: moves are the user's
    bool in_size_move_ = false;      // inside the system's move or resize loop
    bool place_pending_ = false;     // a change waits for the timer
    bool maximize_on_show_ = false;  // restored maximised, not shown yet
    bool restoring_place_ = false;
    WindowFullScreen full_screen_;
};

}  // namespace tamri::win
