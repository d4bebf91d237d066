#include "platform/windows/webview/permission_requests_win.h"

// After windows.h, whose types it uses.
#include <commctrl.h>

#include "config/identity.h"
#include "platform/portable/local_listeners.h"
#include "platform/portable/shell_log.h"
#include "platform/windows/task_dialog_win.h"
#include "platform/windows/ui_thread_win.h"
#include "platform/windows/wide_text_win.h"

namespace tamri::win {
namespace {

constexpr int kAllowButton = 100;
constexpr int kDontAllowButton = 101;

MediaKinds media_kinds_of(COREWEBVIEW2_PERMISSION_KIND kind) {
    switch (kind) {
        case COREWEBVIEW2_PERMISSION_KIND_MICROPHONE:
            return MediaKinds::microphone();
        case COREWEBVIEW2_PERMISSION_KIND_CAMERA:
            return MediaKinds::camera();
        default:
            return {};
    }
}

// The program is ending: a quit message waits for the main loop (a modal
// loop that met it ended and left it there).
bool quitting() {
    MSG msg;
    return PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) != FALSE;
}

}  // namespace

PermissionRequests::PermissionRequests(HWND owner, std::function<bool()> showing,
                                       std::optional<std::string> data_dir)
    : owner_(owner),
      showing_(std::move(showing)),
      permissions_(std::move(data_dir)),
      prompts_(permissions_) {}

PermissionRequests::~PermissionRequests() {
    apply(prompts_.refuse_waiting(MediaReason::quitting));
}

void PermissionRequests::requested(ICoreWebView2PermissionRequestedEventArgs* raw,
                                   const std::string& page,
                                   std::optional<std::uint16_t> engine_port) {
    ComPtr<ICoreWebView2PermissionRequestedEventArgs> args(raw);
    // Our own memory holds the answers, so that "Don't allow" is asked
    // again at the next start: the runtime is told to keep none.
    if (auto later = args.query<ICoreWebView2PermissionRequestedEventArgs3>())
        later->put_SavesInProfile(FALSE);
    COREWEBVIEW2_PERMISSION_KIND kind = COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION;
    args->get_PermissionKind(&kind);
    const MediaKinds kinds = media_kinds_of(kind);
    // Location, MIDI, the clipboard, sensors, fonts, file access and the
    // rest: the engine's page needs none of them.
    // (Notifications are among them until the shell shows the page's own.)
    if (kinds.empty()) {
        args->put_State(COREWEBVIEW2_PERMISSION_STATE_DENY);
        return;
    }
    // The asking document (a frame's, where a frame asks) and the page
    // around it must both be the engine's.
    CoTaskString uri;
    args->get_Uri(uri.put());
    if (!from_engine_origin(from_wide(uri.view()), engine_port) ||
        !from_engine_origin(page, engine_port)) {
        args->put_State(COREWEBVIEW2_PERMISSION_STATE_DENY);
        log_event(media_log_line(kinds, false, MediaReason::not_engine_origin));
        return;
    }
    ComPtr<ICoreWebView2Deferral> deferral;
    if (FAILED(args->GetDeferral(deferral.put())) || !deferral) {
        // Without a deferral nothing can wait for the user.
        const bool allowed = permissions_.decide(kinds) == MediaDecision::allow;
        args->put_State(allowed ? COREWEBVIEW2_PERMISSION_STATE_ALLOW
                                : COREWEBVIEW2_PERMISSION_STATE_DENY);
        return;
    }
    const MediaPrompts::Id id = ++next_id_;
    waiting_[id] = Waiting{args, deferral};
    apply(prompts_.request(id, kinds, showing_()));
}

void PermissionRequests::window_shown() {
    apply(prompts_.window_shown());
}

void PermissionRequests::page_left() {
    apply(prompts_.refuse_waiting(MediaReason::page_left));
}

void PermissionRequests::apply(const MediaPrompts::Steps& steps) {
    for (const MediaPrompts::Settle& settle : steps.settle) {
        auto it = waiting_.find(settle.id);
        if (it == waiting_.end()) continue;
        Waiting request = std::move(it->second);
        waiting_.erase(it);
        request.args->put_State(settle.allow ? COREWEBVIEW2_PERMISSION_STATE_ALLOW
                                             : COREWEBVIEW2_PERMISSION_STATE_DENY);
        request.deferral->Complete();
    }
    for (const std::string& line : steps.log) log_event(line);
    if (steps.close_dialog) close_dialog();
    if (steps.ask) open_dialog(*steps.ask);
}

// From the UI thread's own loop: the request comes inside the web view's
// callback, where no modal loop may run.
void PermissionRequests::open_dialog(MediaKinds kinds) {
    const std::uint64_t number = ++dialogs_asked_;
    std::weak_ptr<int> alive = alive_;
    post_to_ui([this, alive, kinds, number] {
        if (alive.lock()) show_dialog(kinds, number);
    });
}

void PermissionRequests::show_dialog(MediaKinds kinds, std::uint64_t number) {
    if (number <= dialogs_closed_) return;  // refused meanwhile: nobody to ask for
    TaskDialogIndirectFn task_dialog = task_dialog_function();
    bool allowed = false;
    if (task_dialog) {
        const std::wstring title = to_wide(identity::kProductName);
        const std::wstring question = to_wide(media_question(kinds));
        const std::wstring allow = to_wide(kMediaAllowButton);
        const std::wstring dont_allow = to_wide(kMediaDontAllowButton);
        const TASKDIALOG_BUTTON buttons[] = {{kAllowButton, allow.c_str()},
                                             {kDontAllowButton, dont_allow.c_str()}};
        TASKDIALOGCONFIG config{};
        config.cbSize = sizeof config;
        config.hwndParent = owner_;
        config.hInstance = GetModuleHandleW(nullptr);
        // Escape and the title-bar close are "Don't allow".
        config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
        // The product's own icon, as its window has it.
        if (auto icon = reinterpret_cast<HICON>(SendMessageW(owner_, WM_GETICON, ICON_BIG, 0))) {
            config.dwFlags |= TDF_USE_HICON_MAIN;
            config.hMainIcon = icon;
        }
        config.pszWindowTitle = title.c_str();
        config.pszContent = question.c_str();
        config.pButtons = buttons;
        config.cButtons = 2;
        config.nDefaultButton = kDontAllowButton;
        config.pfCallback = &PermissionRequests::on_dialog_event;
        config.lpCallbackData = reinterpret_cast<LONG_PTR>(this);
        dialog_shown_ = number;
        int chosen = 0;
        const std::weak_ptr<int> alive = alive_;
        HRESULT shown = task_dialog(&config, &chosen, nullptr, nullptr);
        if (!alive.lock()) return;
        allowed = SUCCEEDED(shown) && chosen == kAllowButton;
    }
    // Closed by us: the steps that closed it settled what it asked for.
    if (number <= dialogs_closed_) return;
    dialogs_closed_ = number;
    // The program quits: the request is refused with the rest as it ends.
    if (quitting()) return;
    apply(prompts_.answer(allowed, showing_()));
}

void PermissionRequests::close_dialog() {
    dialogs_closed_ = dialogs_asked_;
    // Closing is a cancel, as the dialog allows one.
    if (dialog_) PostMessageW(dialog_, WM_CLOSE, 0, 0);
}

HRESULT CALLBACK PermissionRequests::on_dialog_event(HWND dialog, UINT event, WPARAM, LPARAM,
                                                     LONG_PTR data) {
    auto* self = reinterpret_cast<PermissionRequests*>(data);
    if (event == TDN_CREATED) {
        self->dialog_ = dialog;
        // Refused while it was coming up.
        if (self->dialog_shown_ <= self->dialogs_closed_) PostMessageW(dialog, WM_CLOSE, 0, 0);
    } else if (event == TDN_DESTROYED && self->dialog_ == dialog) {
        self->dialog_ = nullptr;
    }
    return S_OK;
}

void refuse_screen_capture(ICoreWebView2* view) {
    auto with_capture = ComPtr<ICoreWebView2>(view).query<ICoreWebView2_27>();
    if (!with_capture) return;
    EventRegistrationToken token{};
    with_capture->add_ScreenCaptureStarting(
        make_handler<ICoreWebView2ScreenCaptureStartingEventHandler>(
            [](ICoreWebView2*, ICoreWebView2ScreenCaptureStartingEventArgs* args) {
                args->put_Cancel(TRUE);
                log_event(kDisplayCaptureLogLine);
                return S_OK;
            })
            .get(),
        &token);
}

}  // namespace tamri::win
