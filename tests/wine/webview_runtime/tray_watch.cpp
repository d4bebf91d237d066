// The program's tray icon, seen from inside its process: the stand-in takes
// the place of Shell_NotifyIconW in the program's import table, records the
// balloons it shows and passes every call on. What the user does with a
// balloon is played to the icon's window as the taskbar would tell it.
#include <windows.h>

#include <shellapi.h>

#include <string>

#include "standin.h"

namespace standin {
namespace {

using NotifyIconFunction = BOOL(WINAPI*)(DWORD, PNOTIFYICONDATAW);
NotifyIconFunction g_notify_icon = nullptr;

// The icon as the program last set it up.
HWND g_icon_window = nullptr;
UINT g_icon_id = 0;
UINT g_callback_message = 0;
bool g_version4 = false;

const char* icon_kind(DWORD flags) {
    switch (flags & NIIF_ICON_MASK) {
        case NIIF_USER:
            return "user";
        case NIIF_INFO:
            return "info";
        case NIIF_WARNING:
            return "warning";
        case NIIF_ERROR:
            return "error";
        default:
            return "none";
    }
}

BOOL WINAPI watched_notify_icon(DWORD message, PNOTIFYICONDATAW data) {
    const BOOL done = g_notify_icon(message, data);
    if (!data) return done;
    if (message == NIM_ADD && (data->uFlags & NIF_MESSAGE)) {
        g_icon_window = data->hWnd;
        g_icon_id = data->uID;
        g_callback_message = data->uCallbackMessage;
    }
    if (message == NIM_SETVERSION && done) g_version4 = data->uVersion >= NOTIFYICON_VERSION_4;
    if ((message == NIM_ADD || message == NIM_MODIFY) && (data->uFlags & NIF_INFO)) {
        const std::string text = narrow(data->szInfo);
        if (text.empty()) {
            record(std::string("tray balloon hidden") + (done ? "" : " (refused)"));
        } else {
            record("tray balloon title=" + narrow(data->szInfoTitle) + " text=" + text +
                   " icon=" + icon_kind(data->dwInfoFlags) +
                   ((data->dwInfoFlags & NIIF_USER) && data->hBalloonIcon ? " own-icon" : "") +
                   ((data->dwInfoFlags & NIIF_RESPECT_QUIET_TIME) ? " quiet-time" : "") +
                   (done ? "" : " (refused)"));
        }
    }
    return done;
}

}  // namespace

void watch_the_tray() {
    static bool watching = false;
    if (watching) return;
    watching = true;
    HMODULE shell32 = GetModuleHandleW(L"shell32.dll");
    if (!shell32) return;
    g_notify_icon = reinterpret_cast<NotifyIconFunction>(
        reinterpret_cast<void*>(GetProcAddress(shell32, "Shell_NotifyIconW")));
    if (!g_notify_icon) return;
    if (replace_import("shell32.dll", reinterpret_cast<void*>(g_notify_icon),
                       reinterpret_cast<void*>(&watched_notify_icon)))
        record("watching the program's Shell_NotifyIconW");
}

void tray_balloon_event(const std::wstring& event) {
    UINT code = 0;
    if (event == L"clicked")
        code = NIN_BALLOONUSERCLICK;
    else if (event == L"timeout")
        code = NIN_BALLOONTIMEOUT;
    else if (event == L"hide")
        code = NIN_BALLOONHIDE;
    if (!code || !g_icon_window) {
        record("no tray balloon event " + narrow(event) + (g_icon_window ? "" : ": no icon"));
        return;
    }
    record("tray balloon " + narrow(event));
    // The taskbar's word comes as a posted message, as from another process.
    const WPARAM wparam = g_version4 ? 0 : g_icon_id;
    const LPARAM lparam = g_version4 ? MAKELPARAM(code, g_icon_id) : static_cast<LPARAM>(code);
    PostMessageW(g_icon_window, g_callback_message, wparam, lparam);
}

}  // namespace standin
