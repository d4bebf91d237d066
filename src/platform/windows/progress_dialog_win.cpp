// The progress window on Windows: a task dialog with a progress bar, shown
// on the UI thread without an owner. Its timer (about five times a second)
// picks up what the worker published, so the worker never waits on it.
//
// The dialog call returns only when every modal loop opened inside it has
// ended (a page's confirm(), another dialog of the UI thread): the window's
// end is therefore reported at the click, not when the call returns, and
// its keys are served by a message hook, since such an inner loop knows
// nothing of this window.
// windows.h first: the other system headers rely on its types.
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/progress_bar.h"
#include "platform/progress_dialog.h"
#include "platform/windows/task_dialog_win.h"
#include "platform/windows/ui_thread_win.h"
#include "platform/windows/wide_text_win.h"

namespace tamri {
namespace {

using win::task_dialog_function;
using win::TaskDialogIndirectFn;
using win::to_wide;

// The dialog's own cancel id: Escape and the close box then press this
// button, on every system's task dialog.
constexpr int kCancelButtonId = IDCANCEL;

// One open window, on the UI thread.
struct Window {
    std::shared_ptr<ProgressExchange> exchange;
    std::wstring heading;
    std::wstring detail;
    ProgressBarModel bar;
    bool closed_on_request = false;
    bool ended = false;  // a button was pressed: the window is going
    // A post that never ran must not leave the worker waiting for ever.
    ~Window() { exchange->window_closed(false); }
};

std::wstring content(const Window& w) {
    return w.heading + L"\n" + w.detail;
}

void show_state(HWND dialog, Window& w, const ProgressState& state) {
    std::wstring detail = to_wide(state.detail);
    if (detail != w.detail) {
        w.detail = std::move(detail);
        std::wstring text = content(w);
        SendMessageW(dialog, TDM_SET_ELEMENT_TEXT, TDE_CONTENT,
                     reinterpret_cast<LPARAM>(text.c_str()));
    }
    ProgressBarModel::Steps steps = w.bar.show(state.fraction);
    if (steps.start_marquee) {
        SendMessageW(dialog, TDM_SET_MARQUEE_PROGRESS_BAR, TRUE, 0);
        SendMessageW(dialog, TDM_SET_PROGRESS_BAR_MARQUEE, TRUE, 0);
    }
    if (steps.start_range) {
        SendMessageW(dialog, TDM_SET_MARQUEE_PROGRESS_BAR, FALSE, 0);
        SendMessageW(dialog, TDM_SET_PROGRESS_BAR_RANGE, 0,
                     MAKELPARAM(0, ProgressBarModel::kRange));
    }
    if (steps.position) SendMessageW(dialog, TDM_SET_PROGRESS_BAR_POS, *steps.position, 0);
}

// Catches up with the worker: the latest state, or the close it asked for.
void catch_up(HWND dialog, Window& w) {
    ProgressExchange::View view = w.exchange->take();
    if (view.close_requested) {
        w.closed_on_request = true;
        SendMessageW(dialog, TDM_CLICK_BUTTON, kCancelButtonId, 0);
        return;
    }
    if (view.state) show_state(dialog, w, *view.state);
}

// The open progress windows of the UI thread, whose keys the hook serves.
std::vector<HWND>& open_windows() {
    static std::vector<HWND> windows;
    return windows;
}

struct HookRemover {
    void operator()(HHOOK hook) const { UnhookWindowsHookEx(hook); }
};
using KeyHook = std::unique_ptr<std::remove_pointer_t<HHOOK>, HookRemover>;
KeyHook& key_hook() {
    static KeyHook hook;
    return hook;
}

// Every message the thread takes passes here, whichever loop takes it:
// keys meant for a progress window get its dialog handling (Enter presses
// the default button, Escape cancels), and the loop then sees nothing.
LRESULT CALLBACK on_message_taken(int code, WPARAM removed, LPARAM data) {
    auto* msg = reinterpret_cast<MSG*>(data);
    if (code == HC_ACTION && removed == PM_REMOVE && msg->message >= WM_KEYFIRST &&
        msg->message <= WM_KEYLAST) {
        for (HWND window : open_windows()) {
            if ((msg->hwnd == window || IsChild(window, msg->hwnd)) &&
                IsDialogMessageW(window, msg)) {
                msg->message = WM_NULL;
                break;
            }
        }
    }
    return CallNextHookEx(nullptr, code, removed, data);
}

void serve_keys(HWND dialog) {
    open_windows().push_back(dialog);
    if (!key_hook()) {
        key_hook().reset(
            SetWindowsHookExW(WH_GETMESSAGE, on_message_taken, nullptr, GetCurrentThreadId()));
    }
}

void stop_serving_keys(HWND dialog) {
    auto& windows = open_windows();
    windows.erase(std::remove(windows.begin(), windows.end(), dialog), windows.end());
    if (windows.empty()) key_hook().reset();
}

HRESULT CALLBACK on_dialog_event(HWND dialog, UINT event, WPARAM, LPARAM, LONG_PTR data) {
    auto* w = reinterpret_cast<Window*>(data);
    switch (event) {
        case TDN_CREATED:
            serve_keys(dialog);
            SendMessageW(dialog, TDM_SET_PROGRESS_BAR_MARQUEE, TRUE, 0);
            catch_up(dialog, *w);
            break;
        case TDN_TIMER:
            if (!w->ended) catch_up(dialog, *w);
            break;
        case TDN_BUTTON_CLICKED:
            // Cancel, the close box, Escape, or the worker's own close: the
            // window ends now, and so does the work when the user ended it.
            w->ended = true;
            w->exchange->window_closed(!w->closed_on_request);
            break;
        case TDN_DESTROYED:
            stop_serving_keys(dialog);
            break;
        default:
            break;
    }
    return S_OK;  // a click closes the dialog
}

void show_on_ui_thread(const std::wstring& title, const std::wstring& cancel_label,
                       const std::shared_ptr<Window>& w) {
    TaskDialogIndirectFn task_dialog = task_dialog_function();
    if (!task_dialog) {
        w->exchange->window_closed(false);
        return;
    }
    // A worker done before the window came up wants none.
    if (w->exchange->take().close_requested) {
        w->exchange->window_closed(false);
        return;
    }
    const TASKDIALOG_BUTTON buttons[] = {{kCancelButtonId, cancel_label.c_str()}};
    std::wstring text = content(*w);
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    config.hwndParent = nullptr;  // its own window: the main window stays usable
    config.hInstance = GetModuleHandleW(nullptr);
    config.dwFlags =
        TDF_ALLOW_DIALOG_CANCELLATION | TDF_SHOW_MARQUEE_PROGRESS_BAR | TDF_CALLBACK_TIMER;
    config.pszWindowTitle = title.c_str();
    config.pszContent = text.c_str();
    config.pButtons = buttons;
    config.cButtons = 1;
    config.nDefaultButton = kCancelButtonId;
    config.pfCallback = on_dialog_event;
    config.lpCallbackData = reinterpret_cast<LONG_PTR>(w.get());
    int chosen = 0;
    HRESULT shown = task_dialog(&config, &chosen, nullptr, nullptr);
    // Reported at the click already, unless the window ended otherwise; one
    // that could not be shown was never the user's to close.
    w->exchange->window_closed(SUCCEEDED(shown) && !w->closed_on_request);
}

class WinProgressDialogs final : public ProgressDialogs {
  public:
    void open(const std::string& title, const std::string& heading, const std::string& cancel_label,
              std::shared_ptr<ProgressExchange> exchange) override {
        auto window = std::make_shared<Window>();
        window->exchange = std::move(exchange);
        window->heading = to_wide(heading);
        win::post_to_ui([title = to_wide(title), cancel_label = to_wide(cancel_label), window] {
            show_on_ui_thread(title, cancel_label, window);
        });
    }
};

}  // namespace

std::unique_ptr<ProgressDialogs> make_system_progress_dialogs() {
    return std::make_unique<WinProgressDialogs>();
}

}  // namespace tamri
