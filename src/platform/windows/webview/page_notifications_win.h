// The engine's page's notifications on Windows: the web view hands each one
// to the shell, which shows it in the tray icon's balloon whether the window
// is shown, hidden or minimised. A click brings the window back and reaches
// the page; the page hears every notification end. Every other origin, a
// frame of another origin included, and our own pages, are refused.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

#include "platform/portable/one_balloon_notifications.h"
#include "platform/windows/webview/com_win.h"

namespace tamri::win {

class PageNotifications {
  public:
    using EnginePort = std::function<std::optional<std::uint16_t>()>;

    // `window` carries the timer of a burst; `bring_back` shows, restores
    // and focuses the window.
    PageNotifications(HWND window, EnginePort engine_port, std::function<void()> bring_back);
    ~PageNotifications();
    PageNotifications(const PageNotifications&) = delete;
    PageNotifications& operator=(const PageNotifications&) = delete;

    // Each web view of the window (the first, and a new one after its
    // browser process ended); one without notification events is left be.
    void attach(ICoreWebView2* view);

    // Decides a notification permission request (true), granted for the
    // engine's origin alone and only where the web view hands its
    // notifications to us; other kinds are someone else's (false).
    bool decide(ICoreWebView2PermissionRequestedEventArgs* args) const;

  private:
    using Key = OneBalloonNotifications::Key;
    struct Shown {
        ComPtr<ICoreWebView2Notification> page;
        EventRegistrationToken close_token{};
        bool reported_shown = false;
    };

    void received(ICoreWebView2NotificationReceivedEventArgs* args);
    void show_reported(Key key);
    void clicked(Key key);
    void closed(Key key);
    void forget(Key key);
    static void CALLBACK on_timer(HWND window, UINT, UINT_PTR id, DWORD);

    HWND window_;
    EnginePort engine_port_;
    std::function<void()> bring_back_;
    std::map<Key, Shown> notifications_;  // until each one ends
    Key next_key_ = 0;
    // An older web view would show the notifications of a granted page in
    // its own name, outside the tray and its limits.
    bool handed_to_us_ = false;
    OneBalloonNotifications balloons_;
};

}  // namespace tamri::win
