#include "platform/windows/top_level_window_win.h"

#include "config/pages.h"
#include "platform/windows/system_function_win.h"
#include "platform/windows/wide_text_win.h"
#include "platform/windows/window_place_win.h"
#include "platform/windows/window_theme_win.h"

namespace tamri::win {
namespace {

constexpr wchar_t kClassName[] = L"com.kestrova.ai.desktop.window";
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW;
constexpr DWORD kExStyle = 0;
// The program's icon group in its resources.
constexpr WORD kIconResource = 32512;
// Moves outside the system's move loop (keys, snapping, other programs) come
// in runs; the place is reported this long after the last one.
constexpr UINT_PTR kPlaceTimer = 1;
constexpr UINT kPlaceSettleMs = 500;

// Both per-window DPI calls exist only from Windows 10 1607 on.
template <class F>
F user32_function(const char* name) {
    return find_function<F>(GetModuleHandleW(L"user32.dll"), name);
}

UINT dpi_of(HWND hwnd) {
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    static const auto get_dpi = user32_function<GetDpiForWindowFn>("GetDpiForWindow");
    UINT dpi = hwnd && get_dpi ? get_dpi(hwnd) : 0;
    if (!dpi && hwnd) {
        // Older systems: one DPI for the whole screen.
        if (HDC dc = GetDC(hwnd)) {
            dpi = static_cast<UINT>(GetDeviceCaps(dc, LOGPIXELSY));
            ReleaseDC(hwnd, dc);
        }
    }
    return dpi ? dpi : USER_DEFAULT_SCREEN_DPI;
}

void adjust_for_frame(RECT& r, UINT dpi) {
    using AdjustFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
    static const auto adjust = user32_function<AdjustFn>("AdjustWindowRectExForDpi");
    if (adjust) {
        adjust(&r, kStyle, FALSE, kExStyle, dpi);
    } else {
        AdjustWindowRectEx(&r, kStyle, FALSE, kExStyle);
    }
}

int system_icon_size(int metric) {
    int size = GetSystemMetrics(metric);
    return size < 1 ? 32 : size;
}

}  // namespace

TopLevelWindow::TopLevelWindow(std::string label, CloseHandler on_close)
    : label_(std::move(label)), on_close_(std::move(on_close)) {}

TopLevelWindow::~TopLevelWindow() {
    if (hwnd_ && place_pending_) report_place();  // the program ends
    if (hwnd_) {
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        DestroyWindow(hwnd_);
    }
    if (big_icon_) DestroyIcon(big_icon_);
    if (small_icon_) DestroyIcon(small_icon_);
}

Result<void> TopLevelWindow::create_native(const WindowSpec& spec) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    static const bool registered = [instance] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = &TopLevelWindow::window_proc;
        wc.hInstance = instance;
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.hbrBackground = CreateSolidBrush(
            RGB(kSplashBackground.red, kSplashBackground.green, kSplashBackground.blue));
        wc.lpszClassName = kClassName;
        return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    if (!registered) return fail("cannot register the window class");

    min_width_ = spec.min_width;
    min_height_ = spec.min_height;
    std::wstring title = to_wide(spec.title);
    // Created at the default size first: only a window knows the DPI of the
    // monitor the system places it on.
    hwnd_ = CreateWindowExW(kExStyle, kClassName, title.c_str(), kStyle, CW_USEDEFAULT,
                            CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance,
                            this);
    if (!hwnd_) return fail("cannot create the window (error " + std::to_string(GetLastError()) + ")");
    // Before it is first shown, so the frame never flashes the other mode.
    use_app_mode_title_bar(hwnd_);
    SIZE outer = outer_size(spec.width, spec.height);
    SetWindowPos(hwnd_, nullptr, 0, 0, outer.cx, outer.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (spec.place) restore_place(*spec.place);
    load_icons();
    on_place_changed_ = spec.on_place_changed;
    tracking_place_ = true;
    return {};
}

void TopLevelWindow::restore_place(const WindowPlace& saved) {
    auto fitted = fit_window_place(saved, place_limits(outer_size(min_width_, min_height_)));
    if (!fitted) return;  // the default place it already has
    // The saved rectangle was measured on the monitor it goes back to, at
    // that monitor's DPI: the move there must not scale it again.
    restoring_place_ = true;
    set_normal_place(hwnd_, *fitted);
    restoring_place_ = false;
    maximize_on_show_ = fitted->maximized;
}

void TopLevelWindow::place_changed() {
    if (!tracking_place_) return;
    place_pending_ = true;
    if (in_size_move_) return;  // reported when the loop ends
    SetTimer(hwnd_, kPlaceTimer, kPlaceSettleMs, nullptr);
}

void TopLevelWindow::report_place() {
    KillTimer(hwnd_, kPlaceTimer);
    place_pending_ = false;
    // Never the screen's size: the next start would open at it.
    if (on_place_changed_)
        on_place_changed_(full_screen_.place_to_keep(placement_of(hwnd_, maximize_on_show_)));
}

bool TopLevelWindow::follow_page_full_screen(bool page_full_screen) {
    switch (full_screen_step(page_full_screen, full_screen_.active(), showing())) {
        case FullScreenStep::enter:
            full_screen_.enter(hwnd_, placement_of(hwnd_, maximize_on_show_));
            return false;
        case FullScreenStep::leave:
            leave_full_screen();
            return false;
        case FullScreenStep::ask_page_to_leave:
            return true;
        case FullScreenStep::none:
            return false;
    }
    return false;
}

void TopLevelWindow::leave_full_screen() {
    // Back on the monitor it was measured on: at that monitor's DPI already.
    restoring_place_ = true;
    full_screen_.leave(hwnd_);
    restoring_place_ = false;
}

void TopLevelWindow::load_icons() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    int big = system_icon_size(SM_CXICON), big_h = system_icon_size(SM_CYICON);
    int small = system_icon_size(SM_CXSMICON), small_h = system_icon_size(SM_CYSMICON);
    // Without an icon the window still works: the system's default shows.
    big_icon_ = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kIconResource), IMAGE_ICON,
                                              big, big_h, LR_DEFAULTCOLOR));
    small_icon_ = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kIconResource),
                                                IMAGE_ICON, small, small_h, LR_DEFAULTCOLOR));
    if (big_icon_) SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big_icon_));
    if (small_icon_)
        SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small_icon_));
}

SIZE TopLevelWindow::outer_size(int logical_width, int logical_height) const {
    UINT dpi = dpi_of(hwnd_);
    RECT r{0, 0, MulDiv(logical_width, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI),
           MulDiv(logical_height, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI)};
    adjust_for_frame(r, dpi);
    return {r.right - r.left, r.bottom - r.top};
}

Result<void> TopLevelWindow::show() {
    if (maximize_on_show_) {
        // Over the normal rectangle the placement gave it, which it returns to.
        maximize_on_show_ = false;
        ShowWindow(hwnd_, SW_SHOWMAXIMIZED);
        return {};
    }
    ShowWindow(hwnd_, SW_SHOW);
    return {};
}

Result<void> TopLevelWindow::hide() {
    if (place_pending_) report_place();
    // Brought back, the window is as it was before full screen.
    leave_full_screen();
    ShowWindow(hwnd_, SW_HIDE);
    return {};
}

Result<void> TopLevelWindow::unminimize() {
    if (IsIconic(hwnd_)) ShowWindow(hwnd_, SW_RESTORE);
    return {};
}

Result<void> TopLevelWindow::set_focus() {
    // The system may refuse the foreground to a process the user is not
    // working with; the taskbar button flashes then instead.
    if (!SetForegroundWindow(hwnd_)) return fail("the window could not be brought to the front");
    SetFocus(hwnd_);
    return {};
}

std::string TopLevelWindow::title() const {
    int n = GetWindowTextLengthW(hwnd_);
    std::wstring text(static_cast<size_t>(n) + 1, L'\0');
    n = GetWindowTextW(hwnd_, text.data(), n + 1);
    text.resize(static_cast<size_t>(n < 0 ? 0 : n));
    return from_wide(text);
}

bool TopLevelWindow::is_visible() const {
    return IsWindowVisible(hwnd_) != FALSE;
}

InnerSize TopLevelWindow::inner_size() const {
    RECT r{};
    GetClientRect(hwnd_, &r);
    int dpi = static_cast<int>(dpi_of(hwnd_));
    return {MulDiv(r.right - r.left, USER_DEFAULT_SCREEN_DPI, dpi),
            MulDiv(r.bottom - r.top, USER_DEFAULT_SCREEN_DPI, dpi)};
}

bool TopLevelWindow::showing() const {
    return IsWindowVisible(hwnd_) && !IsIconic(hwnd_);
}

void TopLevelWindow::showing_is(bool showing) {
    if (showing == showing_) return;
    showing_ = showing;
    on_showing_changed(showing);
}

LRESULT CALLBACK TopLevelWindow::window_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
        auto* self = static_cast<TopLevelWindow*>(create->lpCreateParams);
        self->hwnd_ = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    // Messages before WM_NCCREATE (WM_GETMINMAXINFO comes first) and after
    // the object is gone find no window object.
    auto* self = reinterpret_cast<TopLevelWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self) return DefWindowProcW(hwnd, msg, wparam, lparam);
    return self->handle(msg, wparam, lparam);
}

LRESULT TopLevelWindow::handle(UINT msg, WPARAM wparam, LPARAM lparam) {
    switch (msg) {
        case WM_CLOSE:
            // Never destroyed: the close handler decides (ours hides).
            if (on_close_) on_close_(*this);
            return 0;
        case WM_GETMINMAXINFO: {
            auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
            SIZE min = outer_size(min_width_, min_height_);
            info->ptMinTrackSize = {min.cx, min.cy};
            return 0;
        }
        case WM_DPICHANGED: {
            if (restoring_place_) return 0;
            if (full_screen_.active()) {
                WindowFullScreen::cover_monitor(hwnd_);
                return 0;
            }
            // The system's suggestion keeps the logical size on the new monitor.
            const auto* r = reinterpret_cast<const RECT*>(lparam);
            SetWindowPos(hwnd_, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case WM_DISPLAYCHANGE:
            // Another resolution, or a monitor gone: full screen still covers one.
            if (full_screen_.active()) WindowFullScreen::cover_monitor(hwnd_);
            return 0;
        case WM_SIZE:
            if (wparam != SIZE_MINIMIZED) {
                RECT client{};
                GetClientRect(hwnd_, &client);
                on_client_resized(client);
                place_changed();
            }
            showing_is(wparam != SIZE_MINIMIZED && IsWindowVisible(hwnd_));
            return 0;
        case WM_SHOWWINDOW:
            // Sent before the change: the visible flag still has the old state.
            showing_is(wparam != FALSE && !IsIconic(hwnd_));
            break;
        case WM_MOVE:
            on_moved();
            if (!IsIconic(hwnd_)) place_changed();
            break;
        case WM_ENTERSIZEMOVE:
            in_size_move_ = true;
            break;
        case WM_EXITSIZEMOVE:
            // The user let go: the place is final.
            in_size_move_ = false;
            if (place_pending_) report_place();
            break;
        case WM_TIMER:
            if (wparam == kPlaceTimer) {
                report_place();
                return 0;
            }
            break;
        case WM_SETFOCUS:
            on_focused();
            return 0;
        case WM_SETTINGCHANGE:
            if (is_app_mode_change(msg, lparam)) use_app_mode_title_bar(hwnd_);
            break;
        default:
            break;
    }
    return DefWindowProcW(hwnd_, msg, wparam, lparam);
}

}  // namespace tamri::win
