// The engine's session is a cookie that the web view's browser process keeps
// in its memory only, and the engine's entry works once: a web view made anew
// after that process ended would reach the engine without a session. This
// carries the cookies of one origin over: read from the web view before it
// closes, given to the next one before it shows a page. A browser process
// that ended on its own can no longer be asked, so a copy read after each
// load of the origin is kept for that case. They are secrets: kept in memory
// only, never logged, wiped once given or replaced.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/windows/webview/com_win.h"

namespace tamri::win {

// A web view that does not answer soon is closed without its session rather
// than kept: the switch it waits for is what the user waits for.
inline constexpr std::chrono::milliseconds kSessionReadPatience{3000};

class SessionCarry {
  public:
    SessionCarry() = default;
    SessionCarry(const SessionCarry&) = delete;
    SessionCarry& operator=(const SessionCarry&) = delete;
    ~SessionCarry();

    // Reads the cookies `view` sends to `origin` ("http://host:port/"), then
    // runs `then` once, on the UI thread: with their answer, or when
    // kSessionReadPatience has passed without one (`window` times it). A
    // runtime without a cookie manager runs `then` at once.
    void take(HWND window, ICoreWebView2* view, const std::wstring& origin,
              std::function<void()> then);
    bool reading() const { return static_cast<bool>(then_); }
    // Puts what was read into `view`'s cookie manager, as it was (session
    // cookies stay session cookies), and forgets it.
    void give(ICoreWebView2* view);
    void forget();

    // Reads the cookies `view` sends to `origin` in the background and keeps
    // them in place of the last copy, for a web view whose browser process
    // dies before it can be asked.
    void remember(ICoreWebView2* view, const std::wstring& origin);
    // The browser process is gone: a read under way will never count, and
    // the next give() puts the copy kept by remember().
    void restore_kept();
    // The engine whose cookies these were is gone.
    void forget_kept();

  private:
    struct Cookie {
        std::wstring name, value, domain, path;
        double expires = -1;
        bool session = true;
        BOOL http_only = FALSE, secure = FALSE;
        COREWEBVIEW2_COOKIE_SAME_SITE_KIND same_site = COREWEBVIEW2_COOKIE_SAME_SITE_KIND_LAX;
    };
    static void CALLBACK on_timer(HWND window, UINT, UINT_PTR id, DWORD);
    UINT_PTR timer_id() const { return reinterpret_cast<UINT_PTR>(this); }
    static std::vector<Cookie> read(ICoreWebView2CookieList* list);
    static void wipe(std::vector<Cookie>& cookies);
    void finish();

    HWND window_ = nullptr;
    std::function<void()> then_;  // set while a read is under way
    std::uint64_t read_ = 0;      // the read whose answer counts
    std::vector<Cookie> cookies_;
    std::uint64_t remembered_ = 0;  // the background read whose answer counts
    std::vector<Cookie> kept_;
};

}  // namespace tamri::win
