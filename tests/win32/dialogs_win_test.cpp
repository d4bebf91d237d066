// The offer dialog as a user meets it: found on the desktop by its title,
// read and answered through its controls, as a screen reader or a click
// would, while a UI thread of the test's own runs it.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/dialogs.h"
#include "platform/windows/ui_thread_win.h"
#include "platform/windows/wide_text_win.h"

namespace tamri {
namespace {

using namespace std::chrono_literals;

constexpr wchar_t kTitle[] = L"Lumeno AI update";

// The UI thread the dialogs run on: made once, pumping messages for as long
// as the test program runs.
void start_ui_thread_once() {
    // A function-local static, so the thread is made on the first call and later calls only read
    // the stored result. The call returns only once the new thread has reported whether the start
    // worked.
    static const bool started = [] {
        std::promise<bool> ready;
        std::thread([&ready] {
            // Called on the new thread itself, ahead of its message loop, so the thread that
            // starts as the UI thread is the one that pumps.
            ready.set_value(static_cast<bool>(win::start_ui_thread()));
            MSG msg;
            // GetMessageW gives 0 for a quit message and -1 for an error; either one ends the
            // loop.
            while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        }).detach();
        return ready.get_future().get();
    }();
    // A fatal failure here, reached through SetUp, makes GoogleTest skip the test body.
    ASSERT_TRUE(started);
}

struct Control {
    HWND window;
    std::wstring text;
};

// Takes in hidden and nested child windows as well. Reading the text sends a message to the
// dialog's thread, so that thread must be pumping.
std::vector<Control> controls_of(HWND dialog) {
    std::vector<Control> found;
    EnumChildWindows(
        dialog,
        [](HWND child, LPARAM data) -> BOOL {
            // Holds 8191 characters and the terminator; longer text is cut and would no longer
            // match in control().
            wchar_t text[8192];
            int n = GetWindowTextW(child, text, 8192);
            reinterpret_cast<std::vector<Control>*>(data)->push_back(
                {child, std::wstring(text, n)});
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// Compares the whole text and returns the first match, visible or not, so folded notes can be
// found before they are shown.
std::optional<HWND> control(HWND dialog, const std::wstring& text) {
    for (const Control& c : controls_of(dialog))
        if (c.text == text) return c.window;
    return std::nullopt;
}

HWND wait_for_dialog() {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
        // The window can exist before it is shown, so both are required. Null after 60 seconds
        // tells the caller that no dialog came.
        if (HWND dialog = FindWindowW(nullptr, kTitle); dialog && IsWindowVisible(dialog))
            return dialog;
        std::this_thread::sleep_for(20ms);
    }
    return nullptr;
}

// The next test looks for a dialog of the same title.
void wait_until_gone(HWND dialog) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (IsWindow(dialog) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
}

void click(HWND button) {
    DWORD_PTR ignored = 0;
    // Sent rather than posted: it returns once the dialog's thread has handled the click, so the
    // effect can be checked on the next line. A thread that hangs costs ten seconds at most.
    SendMessageTimeoutW(button, BM_CLICK, 0, 0, SMTO_NORMAL, 10000, &ignored);
}

class OfferDialogOnWindows : public ::testing::Test {
  protected:
    void SetUp() override { start_ui_thread_once(); }

    // Shows `form` from a worker, as the update flow does.
    std::future<Result<OfferAnswer>> show(OfferDialog form) {
        // The worker uses dialogs_ through this. The future's destructor waits for the worker, so
        // the fixture outlives the call.
        return std::async(std::launch::async,
                          [this, form = std::move(form)] { return dialogs_->offer(form); });
    }

    static OfferDialog form(std::optional<std::string> details,
                            std::optional<std::string> check_box) {
        // The title must stay equal to kTitle, which wait_for_dialog searches for.
        return OfferDialog{.title = "Lumeno AI update",
                           .text = "Lumeno AI 0.2.0 is available (you have 0.1.0).",
                           .buttons = {"Install and restart", "Later"},
                           .details_label = "Release notes",
                           .details = std::move(details),
                           .check_box = std::move(check_box)};
    }

    std::unique_ptr<Dialogs> dialogs_ = make_system_dialogs();
};

TEST_F(OfferDialogOnWindows, NotesUnfoldAsPlainTextAndTheCheckBoxIsReported) {
    // Tags, a line break and a non-ASCII letter: the lookup below needs an exact match, so notes
    // rendered as markup would not be found.
    const std::string notes = "Faster <b>start</b>\n<a href=\"https://x.example\">link</a> \u00e9";
    auto answer = show(form(notes, "Don't remind me about this version"));
    HWND dialog = wait_for_dialog();
    ASSERT_TRUE(dialog);

    // Folded at first; the label unfolds the notes, shown as written.
    std::optional<HWND> shown_notes = control(dialog, win::to_wide(notes));
    ASSERT_TRUE(shown_notes);
    EXPECT_FALSE(IsWindowVisible(*shown_notes));
    std::optional<HWND> unfold = control(dialog, L"Release notes");
    ASSERT_TRUE(unfold);
    click(*unfold);
    EXPECT_TRUE(IsWindowVisible(*shown_notes));

    std::optional<HWND> box = control(dialog, L"Don't remind me about this version");
    ASSERT_TRUE(box);
    click(*box);
    std::optional<HWND> later = control(dialog, L"Later");
    ASSERT_TRUE(later);
    click(*later);
    // Bounds the wait, since get() alone would block for as long as the dialog stayed open.
    ASSERT_EQ(answer.wait_for(30s), std::future_status::ready);
    Result<OfferAnswer> got = answer.get();
    ASSERT_TRUE(got);
    EXPECT_FALSE(got->accepted);
    EXPECT_TRUE(got->checked);
    wait_until_gone(dialog);
}

TEST_F(OfferDialogOnWindows, EachWayOfClosingGivesItsAnswer) {
    struct Case {
        const char* name;
        bool tick;
        const wchar_t* button;  // none: the title bar's close
        bool accepted;
    };
    // The last row ticks the box and has no button, so WM_CLOSE is posted; it expects accepted
    // false but checked true.
    const Case cases[] = {
        {"install", false, L"Install and restart", true},
        {"install, box ticked", true, L"Install and restart", true},
        {"later", false, L"Later", false},
        {"closed, box ticked", true, nullptr, false},
    };
    for (const Case& c : cases) {
        auto answer = show(form(std::nullopt, "Don't remind me about this version"));
        HWND dialog = wait_for_dialog();
        ASSERT_TRUE(dialog) << c.name;
        EXPECT_FALSE(control(dialog, L"Release notes")) << c.name;  // no notes, nothing to unfold
        if (c.tick) click(*control(dialog, L"Don't remind me about this version"));
        if (c.button) {
            click(*control(dialog, c.button));
        } else {
            PostMessageW(dialog, WM_CLOSE, 0, 0);
        }
        ASSERT_EQ(answer.wait_for(30s), std::future_status::ready) << c.name;
        Result<OfferAnswer> got = answer.get();
        ASSERT_TRUE(got) << c.name;
        EXPECT_EQ(got->accepted, c.accepted) << c.name;
        // The tick is reported whichever way the dialog ends, even when the offer is declined.
        EXPECT_EQ(got->checked, c.tick) << c.name;
        // Otherwise the next round could find this dialog by its title.
        wait_until_gone(dialog);
    }
}

TEST_F(OfferDialogOnWindows, WithoutACheckBoxThereIsNone) {
    auto answer = show(form(std::nullopt, std::nullopt));
    HWND dialog = wait_for_dialog();
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(control(dialog, L"Don't remind me about this version"));
    click(*control(dialog, L"Later"));
    ASSERT_EQ(answer.wait_for(30s), std::future_status::ready);
    Result<OfferAnswer> got = answer.get();
    ASSERT_TRUE(got);
    // With no box to tick, the answer must read as unticked.
    EXPECT_FALSE(got->checked);
    wait_until_gone(dialog);
}

}  // namespace
}  // namespace tamri
