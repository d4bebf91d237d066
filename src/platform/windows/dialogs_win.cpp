// Message dialogs on Windows: task dialogs, shown on the UI thread for a
// worker that waits for the answer.
#include <windows.h>
// After windows.h, whose types it uses.
#include <commctrl.h>

#include <cstdio>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/dialogs.h"
#include "platform/windows/task_dialog_win.h"
#include "platform/windows/ui_thread_win.h"
#include "platform/windows/wide_text_win.h"

namespace tamri {
namespace {

using win::task_dialog_function;
using win::TaskDialogIndirectFn;
using win::to_wide;

constexpr int kAcceptButton = 100;
constexpr int kDeclineButton = 101;

// The worker's answer, given once: at the click itself, so that a dialog
// opened later on top of this one (and so deeper in the UI thread's stack)
// does not hold it back. Dropped unanswered, it is a decline.
class Answer {
  public:
    std::future<Result<OfferAnswer>> future() { return promise_.get_future(); }
    void give(Result<OfferAnswer> value) {
        std::lock_guard lock(mutex_);
        if (given_) return;
        given_ = true;
        promise_.set_value(std::move(value));
    }
    ~Answer() { give(OfferAnswer{}); }

    // The check box as the user last left it; touched on the UI thread only.
    bool checked = false;

  private:
    std::mutex mutex_;
    bool given_ = false;
    std::promise<Result<OfferAnswer>> promise_;
};

HRESULT CALLBACK on_dialog_event(HWND, UINT event, WPARAM wparam, LPARAM, LONG_PTR data) {
    auto* answer = reinterpret_cast<Answer*>(data);
    if (event == TDN_VERIFICATION_CLICKED) answer->checked = wparam != 0;
    if (event == TDN_BUTTON_CLICKED) {
        answer->give(OfferAnswer{.accepted = static_cast<int>(wparam) == kAcceptButton,
                                 .checked = answer->checked});
    }
    return S_OK;  // the click closes the dialog
}

// The dialog's texts, as the task dialog takes them.
struct WideForm {
    std::wstring title, text, accept, decline, details_label;
    std::optional<std::wstring> details, check_box;
};

WideForm to_wide_form(const OfferDialog& form) {
    auto optional_wide = [](const std::optional<std::string>& text) {
        return text ? std::optional(to_wide(*text)) : std::nullopt;
    };
    return WideForm{to_wide(form.title),          to_wide(form.text),
                    to_wide(form.buttons.accept), to_wide(form.buttons.decline),
                    to_wide(form.details_label),  optional_wide(form.details),
                    optional_wide(form.check_box)};
}

void show_on_ui_thread(const WideForm& form, const std::shared_ptr<Answer>& answer) {
    TaskDialogIndirectFn task_dialog = task_dialog_function();
    if (!task_dialog) {
        answer->give(fail("message dialogs need version 6 of the common controls"));
        return;
    }
    const TASKDIALOG_BUTTON buttons[] = {{kAcceptButton, form.accept.c_str()},
                                         {kDeclineButton, form.decline.c_str()}};
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    config.hwndParent = nullptr;  // its own window: the main window stays usable
    config.hInstance = GetModuleHandleW(nullptr);
    // The title-bar close and Escape count as an answer too (a decline).
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION;
    config.pszWindowTitle = form.title.c_str();
    config.pszMainIcon = TD_INFORMATION_ICON;
    config.pszContent = form.text.c_str();
    if (form.accept.empty()) {
        config.dwCommonButtons = TDCBF_OK_BUTTON;
    } else {
        config.pButtons = buttons;
        config.cButtons = 2;
        config.nDefaultButton = kAcceptButton;
    }
    // Shown below the message, collapsed; plain text, as hyperlinks stay off.
    if (form.details) {
        config.pszExpandedInformation = form.details->c_str();
        config.pszCollapsedControlText = form.details_label.c_str();
    }
    if (form.check_box) config.pszVerificationText = form.check_box->c_str();
    config.pfCallback = on_dialog_event;
    config.lpCallbackData = reinterpret_cast<LONG_PTR>(answer.get());
    int chosen = 0;
    BOOL checked = FALSE;
    HRESULT shown = task_dialog(&config, &chosen, nullptr, &checked);
    if (FAILED(shown)) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(shown));
        answer->give(fail(std::string("the message dialog could not be shown (error ") + code + ")"));
        return;
    }
    answer->give(OfferAnswer{.accepted = chosen == kAcceptButton, .checked = checked != FALSE});
}

class WinDialogs final : public Dialogs {
  public:
    Result<bool> show(const std::string& title, const std::string& text,
                      const DialogButtons& buttons) override {
        Result<OfferAnswer> answer =
            offer(OfferDialog{.title = title, .text = text, .buttons = buttons});
        if (!answer) return std::unexpected(answer.error());
        return answer->accepted;
    }

    Result<OfferAnswer> offer(const OfferDialog& form) override {
        // Waiting here on the UI thread would never end: the dialog needs it.
        if (win::on_ui_thread()) return fail("dialogs are shown from worker threads only");
        auto answer = std::make_shared<Answer>();
        std::future<Result<OfferAnswer>> result = answer->future();
        win::post_to_ui(
            [form = to_wide_form(form), answer]() mutable { show_on_ui_thread(form, answer); });
        answer.reset();  // a task that never runs leaves a decline behind
        return result.get();
    }
};

}  // namespace

std::unique_ptr<Dialogs> make_system_dialogs() {
    return std::make_unique<WinDialogs>();
}

}  // namespace tamri
