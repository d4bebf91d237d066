// Message dialogs on Windows: task dialogs, shown on the UI thread for a
// worker that waits for the answer.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <future>
#include <memory>
#include <mutex>
#include <string>

#include "platform/dialogs.h"
#include "platform/windows/ui_thread_win.h"
#include "platform/windows/wide_text_win.h"

namespace tamri {
namespace {

using win::to_wide;

constexpr int kAcceptButton = 100;
constexpr int kDeclineButton = 101;

using TaskDialogIndirectFn = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);

// Task dialogs exist in version 6 of the common controls only, which the
// program's manifest selects; looked up at run time so that a process
// without it still starts and only its dialogs fail.
TaskDialogIndirectFn task_dialog_function() {
    static TaskDialogIndirectFn fn = [] {
        HMODULE controls = LoadLibraryW(L"comctl32.dll");
        return controls ? reinterpret_cast<TaskDialogIndirectFn>(
                              reinterpret_cast<void*>(GetProcAddress(controls, "TaskDialogIndirect")))
                        : nullptr;
    }();
    return fn;
}

// The worker's answer, given once: at the click itself, so that a dialog
// opened later on top of this one (and so deeper in the UI thread's stack)
// does not hold it back. Dropped unanswered, it is a decline.
class Answer {
  public:
    std::future<Result<bool>> future() { return promise_.get_future(); }
    void give(Result<bool> value) {
        std::lock_guard lock(mutex_);
        if (given_) return;
        given_ = true;
        promise_.set_value(std::move(value));
    }
    ~Answer() { give(false); }

  private:
    std::mutex mutex_;
    bool given_ = false;
    std::promise<Result<bool>> promise_;
};

HRESULT CALLBACK on_dialog_event(HWND, UINT event, WPARAM wparam, LPARAM, LONG_PTR data) {
    auto* answer = reinterpret_cast<Answer*>(data);
    if (event == TDN_BUTTON_CLICKED) answer->give(static_cast<int>(wparam) == kAcceptButton);
    return S_OK;  // the click closes the dialog
}

void show_on_ui_thread(const std::wstring& title, const std::wstring& text,
                       const std::wstring& accept, const std::wstring& decline,
                       const std::shared_ptr<Answer>& answer) {
    TaskDialogIndirectFn task_dialog = task_dialog_function();
    if (!task_dialog) {
        answer->give(fail("message dialogs need version 6 of the common controls"));
        return;
    }
    const TASKDIALOG_BUTTON buttons[] = {{kAcceptButton, accept.c_str()},
                                         {kDeclineButton, decline.c_str()}};
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    config.hwndParent = nullptr;  // its own window: the main window stays usable
    config.hInstance = GetModuleHandleW(nullptr);
    // The title-bar close and Escape count as an answer too (a decline).
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION;
    config.pszWindowTitle = title.c_str();
    config.pszMainIcon = TD_INFORMATION_ICON;
    config.pszContent = text.c_str();
    if (accept.empty()) {
        config.dwCommonButtons = TDCBF_OK_BUTTON;
    } else {
        config.pButtons = buttons;
        config.cButtons = 2;
        config.nDefaultButton = kAcceptButton;
    }
    config.pfCallback = on_dialog_event;
    config.lpCallbackData = reinterpret_cast<LONG_PTR>(answer.get());
    int chosen = 0;
    HRESULT shown = task_dialog(&config, &chosen, nullptr, nullptr);
    if (FAILED(shown)) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(shown));
        answer->give(fail(std::string("the message dialog could not be shown (error ") + code + ")"));
        return;
    }
    answer->give(chosen == kAcceptButton);
}

class WinDialogs final : public Dialogs {
  public:
    Result<bool> show(const std::string& title, const std::string& text,
                      const DialogButtons& buttons) override {
        // Waiting here on the UI thread would never end: the dialog needs it.
        if (win::on_ui_thread()) return fail("dialogs are shown from worker threads only");
        auto answer = std::make_shared<Answer>();
        std::future<Result<bool>> result = answer->future();
        win::post_to_ui([title = to_wide(title), text = to_wide(text),
                         accept = to_wide(buttons.accept), decline = to_wide(buttons.decline),
                         answer]() mutable {
            show_on_ui_thread(title, text, accept, decline, answer);
        });
        answer.reset();  // a task that never runs leaves a decline behind
        return result.get();
    }
};

}  // namespace

std::unique_ptr<Dialogs> make_system_dialogs() {
    return std::make_unique<WinDialogs>();
}

}  // namespace tamri
