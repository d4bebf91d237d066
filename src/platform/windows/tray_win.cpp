// The tray on Windows: one notification-area icon owned by a hidden top-level
// window, a popup menu at the pointer, and the icon put back whenever the
// taskbar is (re)created.
#include <windows.h>

#include <shellapi.h>
#include <windowsx.h>

#include <algorithm>
#include <cwchar>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config/identity.h"
#include "platform/tray.h"
#include "platform/windows/exit_cleanup_win.h"
#include "platform/windows/tray_balloon_win.h"
#include "platform/windows/wide_text_win.h"

namespace tamri {
namespace {

using win::BalloonEnd;
using win::BalloonListener;
using win::to_wide;

constexpr int kAppIconResource = 32512;

// The caller owns the icon.
HICON load_app_icon(int size) {
    return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr),
                                         MAKEINTRESOURCEW(kAppIconResource), IMAGE_ICON, size, size,
                                         LR_DEFAULTCOLOR));
}

// A lone '&' marks the next letter as the item's keyboard mnemonic; ours are
// plain texts, so each one stands for itself.
std::wstring menu_text(const std::string& text) {
    std::wstring out;
    for (wchar_t c : to_wide(text)) {
        out += c;
        if (c == L'&') out += L'&';
    }
    return out;
}

constexpr UINT kCallbackMessage = WM_APP + 1;
constexpr UINT kIconId = 1;
constexpr UINT_PTR kRetryTimer = 1;
constexpr UINT kRetryMillis = 1000;

struct IconDeleter {
    void operator()(HICON icon) const { DestroyIcon(icon); }
};
using IconPtr = std::unique_ptr<std::remove_pointer_t<HICON>, IconDeleter>;

struct MenuDeleter {
    void operator()(HMENU menu) const { DestroyMenu(menu); }
};
using MenuPtr = std::unique_ptr<std::remove_pointer_t<HMENU>, MenuDeleter>;

struct WindowDeleter {
    void operator()(HWND window) const { DestroyWindow(window); }
};
using WindowPtr = std::unique_ptr<std::remove_pointer_t<HWND>, WindowDeleter>;

int small_icon_size() {
    int size = GetSystemMetrics(SM_CXSMICON);
    return size < 1 ? 16 : size;
}

int large_icon_size() {
    int size = GetSystemMetrics(SM_CXICON);
    return size < 1 ? 32 : size;
}

// Into a fixed field, cut short where it must be, never between the two
// halves of a character outside the basic plane.
template <std::size_t N>
void copy_field(wchar_t (&field)[N], const std::wstring& text) {
    std::size_t n = std::min(text.size(), N - 1);
    if (n < text.size() && n > 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
    text.copy(field, n);
    field[n] = L'\0';
}

BalloonListener& page_balloon_listener() {
    static BalloonListener listener;  // UI thread only
    return listener;
}

// The native popup menu of the tray's entries; a check entry's mark is kept
// in step with the entry.
class WinTrayMenu final : public Menu {
  public:
    static Result<std::shared_ptr<WinTrayMenu>> make(const TrayEntryMenu& entries) {
        auto menu = std::shared_ptr<WinTrayMenu>(new WinTrayMenu(MenuPtr(CreatePopupMenu())));
        if (!menu->menu_) return fail("cannot create the tray menu");
        for (const auto& entry : entries.entries()) {
            // Command 0 means "nothing chosen" to TrackPopupMenuEx.
            const auto command = static_cast<UINT>(menu->entries_.size() + 1);
            if (auto added = menu->append(*entry, command); !added) {
                return std::unexpected(added.error());
            }
            menu->entries_.push_back(entry);
        }
        return menu;
    }

    HMENU handle() const { return menu_.get(); }

    std::optional<std::string> id_of(UINT command) const {
        if (command < 1 || command > entries_.size()) return std::nullopt;
        const TrayEntry& entry = *entries_[command - 1];
        if (entry.kind() == TrayEntry::Kind::kSeparator) return std::nullopt;
        return entry.id();
    }

  private:
    explicit WinTrayMenu(MenuPtr menu) : menu_(std::move(menu)) {}

    Result<void> append(TrayEntry& entry, UINT command) {
        BOOL added = FALSE;
        if (entry.kind() == TrayEntry::Kind::kSeparator) {
            added = AppendMenuW(menu_.get(), MF_SEPARATOR, 0, nullptr);
        } else {
            UINT flags = MF_STRING | MF_ENABLED;
            if (entry.kind() == TrayEntry::Kind::kCheck)
                flags |= entry.checked() ? MF_CHECKED : MF_UNCHECKED;
            added = AppendMenuW(menu_.get(), flags, command, menu_text(entry.text()).c_str());
        }
        if (!added) return fail("cannot add the menu item " + entry.text());
        if (entry.kind() == TrayEntry::Kind::kCheck) {
            HMENU menu = menu_.get();
            observations_.push_back(entry.observe([menu, command, &entry] {
                CheckMenuItem(menu, command,
                              MF_BYCOMMAND | (entry.checked() ? MF_CHECKED : MF_UNCHECKED));
            }));
        }
        return {};
    }

    std::vector<std::shared_ptr<TrayEntry>> entries_;
    MenuPtr menu_;
    // Last, so the marks stop following the entries before the menu they
    // set is destroyed.
    std::vector<std::shared_ptr<void>> observations_;
};

// The icon and everything it needs, from build_icon until the service goes.
class TrayIcon {
  public:
    TrayIcon(TrayIconSpec spec, std::shared_ptr<WinTrayMenu> menu)
        : spec_(std::move(spec)), menu_(std::move(menu)) {}

    ~TrayIcon() {
        remove();
        if (window_) SetWindowLongPtrW(window_.get(), GWLP_USERDATA, 0);
    }

    Result<void> create() {
        icon_ = IconPtr(load_app_icon(small_icon_size()));
        if (!icon_) return fail("icon");
        HINSTANCE self = GetModuleHandleW(nullptr);
        const std::wstring class_name = to_wide(identity::kIdentifier) + L"-tray";
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &TrayIcon::window_proc;
        wc.hInstance = self;
        wc.lpszClassName = class_name.c_str();
        if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
            return fail("cannot register the tray window class");
        // A top-level window, never shown: the taskbar announces a restart
        // only to top-level windows, which a message-only window is not.
        window_ = WindowPtr(CreateWindowExW(WS_EX_TOOLWINDOW, class_name.c_str(), L"", WS_POPUP, 0,
                                            0, 0, 0, nullptr, nullptr, self, nullptr));
        if (!window_) return fail("cannot create the tray window");
        SetWindowLongPtrW(window_.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        taskbar_created_ = RegisterWindowMessageW(L"TaskbarCreated");
        // A shell that runs elevated still hears a taskbar that does not.
        if (taskbar_created_)
            ChangeWindowMessageFilterEx(window_.get(), taskbar_created_, MSGFLT_ALLOW, nullptr);
        add();
        return {};
    }

    // UI thread. The icon's balloon (a toast where the system turns balloons
    // into toasts); nothing when the icon is not on the taskbar.
    void balloon(const std::string& title, const std::string& text) {
        {
            std::lock_guard lock(mutex_);
            if (!shown_) return;
            NOTIFYICONDATAW data = identity();
            data.uFlags = NIF_INFO;
            std::wcsncpy(data.szInfoTitle, to_wide(title).c_str(), std::size(data.szInfoTitle) - 1);
            std::wcsncpy(data.szInfo, to_wide(text).c_str(), std::size(data.szInfo) - 1);
            data.dwInfoFlags = NIIF_INFO;
            Shell_NotifyIconW(NIM_MODIFY, &data);
        }
        page_balloon_ends(BalloonEnd::gone);  // the notice took its place
    }

    // UI thread. A page's notification: its title and body, the product's
    // icon, and the system's quiet hours respected. A balloon with no text
    // would not show at all, so a notification with only a title shows it
    // as the text under the product's name.
    bool page_balloon(std::uint64_t key, const std::string& title, const std::string& body) {
        if (title.empty() && body.empty()) return false;
        {
            std::lock_guard lock(mutex_);
            if (!shown_) return false;
            NOTIFYICONDATAW data = identity();
            data.uFlags = NIF_INFO;
            const bool titled = !title.empty() && !body.empty();
            copy_field(data.szInfoTitle,
                       to_wide(titled ? title : std::string(identity::kProductName)));
            copy_field(data.szInfo, to_wide(body.empty() ? title : body));
            data.dwInfoFlags = NIIF_INFO | NIIF_RESPECT_QUIET_TIME;
            if (!balloon_icon_) balloon_icon_ = IconPtr(load_app_icon(large_icon_size()));
            if (balloon_icon_) {
                data.hBalloonIcon = balloon_icon_.get();
                data.dwInfoFlags = NIIF_USER | NIIF_LARGE_ICON | NIIF_RESPECT_QUIET_TIME;
            }
            if (!Shell_NotifyIconW(NIM_MODIFY, &data)) return false;
        }
        balloon_key_ = key;
        return true;
    }

    // UI thread. An empty text takes the balloon down.
    void hide_page_balloon(std::uint64_t key) {
        if (balloon_key_ != key) return;
        balloon_key_.reset();
        std::lock_guard lock(mutex_);
        if (!shown_) return;
        NOTIFYICONDATAW data = identity();
        data.uFlags = NIF_INFO;
        Shell_NotifyIconW(NIM_MODIFY, &data);
    }

    // Any thread. Once removed for the process's end, the icon stays away.
    void remove() {
        std::lock_guard lock(mutex_);
        removed_for_good_ = true;
        if (!shown_) return;
        NOTIFYICONDATAW data = identity();
        Shell_NotifyIconW(NIM_DELETE, &data);
        shown_ = false;
    }

  private:
    NOTIFYICONDATAW identity() const {
        NOTIFYICONDATAW data{};
        data.cbSize = sizeof data;
        data.hWnd = window_.get();
        data.uID = kIconId;
        return data;
    }

    // UI thread. The taskbar may not be there yet (an early start at sign-in)
    // or too busy to answer: then the icon comes when it announces itself,
    // or at the next retry.
    void add() {
        std::lock_guard lock(mutex_);
        if (removed_for_good_ || shown_) return;
        NOTIFYICONDATAW data = identity();
        data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;
        data.uCallbackMessage = kCallbackMessage;
        data.hIcon = icon_.get();
        std::wstring tip = to_wide(spec_.tooltip);
        std::wcsncpy(data.szTip, tip.c_str(), std::size(data.szTip) - 1);
        // A stale icon of this window (the taskbar came back before it lost
        // ours) would make the add fail.
        Shell_NotifyIconW(NIM_DELETE, &data);
        if (!Shell_NotifyIconW(NIM_ADD, &data)) {
            SetTimer(window_.get(), kRetryTimer, kRetryMillis, nullptr);
            return;
        }
        shown_ = true;
        KillTimer(window_.get(), kRetryTimer);
        data.uVersion = NOTIFYICON_VERSION_4;
        version4_ = Shell_NotifyIconW(NIM_SETVERSION, &data) != FALSE;
    }

    // The page balloon showing, if any, is over.
    void page_balloon_ends(BalloonEnd end) {
        const std::optional<std::uint64_t> key = std::exchange(balloon_key_, std::nullopt);
        if (key && page_balloon_listener()) page_balloon_listener()(*key, end);
    }

    void on_taskbar_created() {
        page_balloon_ends(BalloonEnd::gone);  // went with the old taskbar
        {
            std::lock_guard lock(mutex_);
            shown_ = false;  // the old taskbar took our icon with it
        }
        // The new taskbar may use another scale.
        if (IconPtr icon{load_app_icon(small_icon_size())}) icon_ = std::move(icon);
        add();
    }

    void report(TrayEvent::Kind kind, MouseButton button, ButtonState state) {
        if (spec_.on_event) spec_.on_event(TrayEvent{kind, button, state});
    }

    void left_release(POINT at) {
        report(TrayEvent::Kind::kClick, MouseButton::kLeft, ButtonState::kUp);
        if (spec_.menu_on_left_click) show_menu(at);
    }

    void on_notification(UINT event, POINT at) {
        using Kind = TrayEvent::Kind;
        const bool after_left_release = last_was_left_release_;
        last_was_left_release_ = event == WM_LBUTTONUP;
        switch (event) {
            case WM_LBUTTONDOWN:
                return report(Kind::kClick, MouseButton::kLeft, ButtonState::kDown);
            case WM_RBUTTONDOWN:
                return report(Kind::kClick, MouseButton::kRight, ButtonState::kDown);
            case WM_MBUTTONDOWN:
                return report(Kind::kClick, MouseButton::kMiddle, ButtonState::kDown);
            case WM_LBUTTONUP:
                return left_release(at);
            case WM_RBUTTONUP:
                report(Kind::kClick, MouseButton::kRight, ButtonState::kUp);
                // The older protocol has no context-menu notification.
                if (!version4_) show_menu(at);
                return;
            case WM_MBUTTONUP:
                return report(Kind::kClick, MouseButton::kMiddle, ButtonState::kUp);
            case WM_LBUTTONDBLCLK:
                return report(Kind::kDoubleClick, MouseButton::kLeft, ButtonState::kUp);
            case WM_RBUTTONDBLCLK:
                return report(Kind::kDoubleClick, MouseButton::kRight, ButtonState::kUp);
            case WM_MBUTTONDBLCLK:
                return report(Kind::kDoubleClick, MouseButton::kMiddle, ButtonState::kUp);
            case WM_MOUSEMOVE:
                last_was_left_release_ = after_left_release;  // a twitch between release and select
                return report(Kind::kMove, MouseButton::kLeft, ButtonState::kUp);
            case NIN_POPUPOPEN:
                return report(Kind::kEnter, MouseButton::kLeft, ButtonState::kUp);
            case NIN_POPUPCLOSE:
                return report(Kind::kLeave, MouseButton::kLeft, ButtonState::kUp);
            // A mouse selection follows the release already reported; a
            // keyboard selection (Enter or Space on the icon) stands alone.
            case NIN_SELECT:
                if (!after_left_release) left_release(at);
                return;
            case NIN_KEYSELECT:
                return left_release(at);
            case WM_CONTEXTMENU:
                return show_menu(at);
            case NIN_BALLOONUSERCLICK:
                return page_balloon_ends(BalloonEnd::clicked);
            case NIN_BALLOONTIMEOUT:
            case NIN_BALLOONHIDE:
                return page_balloon_ends(BalloonEnd::gone);
            default:
                return;
        }
    }

    void show_menu(POINT at) {
        if (!menu_ || menu_open_) return;
        menu_open_ = true;
        // Without the foreground the menu would not close when the user
        // clicks elsewhere.
        SetForegroundWindow(window_.get());
        UINT flags = TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY |
                     (GetSystemMetrics(SM_MENUDROPALIGNMENT) ? TPM_RIGHTALIGN : TPM_LEFTALIGN);
        UINT command = static_cast<UINT>(
            TrackPopupMenuEx(menu_->handle(), flags, at.x, at.y, window_.get(), nullptr));
        // Switches tasks for real, so the next click elsewhere is seen.
        PostMessageW(window_.get(), WM_NULL, 0, 0);
        menu_open_ = false;
        if (auto id = menu_->id_of(command); id && spec_.on_menu) spec_.on_menu(*id);
    }

    static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        auto* self = reinterpret_cast<TrayIcon*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (!self) return DefWindowProcW(window, message, wparam, lparam);
        if (message == kCallbackMessage) {
            POINT at{};
            UINT event = 0;
            if (self->version4_) {
                if (HIWORD(lparam) != kIconId) return 0;
                event = LOWORD(lparam);
                at = {GET_X_LPARAM(wparam), GET_Y_LPARAM(wparam)};
            } else {
                if (wparam != kIconId) return 0;
                event = static_cast<UINT>(lparam);
                GetCursorPos(&at);
            }
            self->on_notification(event, at);
            return 0;
        }
        if (message == WM_TIMER && wparam == kRetryTimer) {
            self->add();
            return 0;
        }
        if (self->taskbar_created_ && message == self->taskbar_created_) {
            self->on_taskbar_created();
            return 0;
        }
        return DefWindowProcW(window, message, wparam, lparam);
    }

    TrayIconSpec spec_;
    std::shared_ptr<WinTrayMenu> menu_;
    IconPtr icon_;
    IconPtr balloon_icon_;
    WindowPtr window_;
    UINT taskbar_created_ = 0;
    bool version4_ = false;
    bool menu_open_ = false;
    bool last_was_left_release_ = false;
    std::optional<std::uint64_t> balloon_key_;  // the page balloon showing
    std::mutex mutex_;  // shown_ and removed_for_good_: remove() runs on any thread
    bool shown_ = false;
    bool removed_for_good_ = false;
};

// The icon of the process, for the clean-up before an abrupt end, which may
// run on any thread while the service is being torn down on the UI thread.
std::mutex g_live_mutex;
TrayIcon* g_live = nullptr;

void remove_live_icon() {
    std::lock_guard lock(g_live_mutex);
    if (g_live) g_live->remove();
}

class WinTray final : public TrayService {
  public:
    ~WinTray() override {
        std::lock_guard lock(g_live_mutex);
        if (g_live == icon_.get()) g_live = nullptr;
        icon_.reset();
    }

    Result<void> build_icon(TrayIconSpec spec) override {
        if (icon_) return fail("the tray icon exists already");
        std::shared_ptr<WinTrayMenu> menu;
        if (spec.menu) {
            auto entries = std::dynamic_pointer_cast<TrayEntryMenu>(spec.menu);
            if (!entries) return fail("menu of another tray service");
            auto made = WinTrayMenu::make(*entries);
            if (!made) return std::unexpected(made.error());
            menu = std::move(*made);
        }
        auto icon = std::make_unique<TrayIcon>(std::move(spec), std::move(menu));
        if (auto created = icon->create(); !created) return created;
        {
            std::lock_guard lock(g_live_mutex);
            icon_ = std::move(icon);
            g_live = icon_.get();
        }
        static std::once_flag registered;
        std::call_once(registered, [] { win::at_cleanup_before_exit(remove_live_icon); });
        return {};
    }

    void notify(const std::string& title, const std::string& text) override {
        if (icon_) icon_->balloon(title, text);
    }

  private:
    std::unique_ptr<TrayIcon> icon_;
};

}  // namespace

namespace win {

bool show_page_balloon(std::uint64_t key, const std::string& title, const std::string& body) {
    std::lock_guard lock(g_live_mutex);
    return g_live && g_live->page_balloon(key, title, body);
}

void hide_page_balloon(std::uint64_t key) {
    std::lock_guard lock(g_live_mutex);
    if (g_live) g_live->hide_page_balloon(key);
}

void listen_to_page_balloons(BalloonListener listener) {
    page_balloon_listener() = std::move(listener);
}

}  // namespace win

std::unique_ptr<TrayService> make_system_tray() {
    return std::make_unique<WinTray>();
}

}  // namespace tamri
