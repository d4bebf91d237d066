// The failure dialog that ends the shell, asked for from inside a callback
// that must not run modal UI: the caller goes on at once, the dialog comes
// from the UI thread's own loop, and closing it ends that loop with the code.
#include "platform/windows/error_exit_win.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/windows/ui_thread_win.h"

namespace tamri {
namespace {

using namespace std::chrono_literals;

// The words of the dialog's controls, as a screen reader reads them.
std::wstring words_of(HWND dialog) {
    std::wstring words;
    EnumChildWindows(
        dialog,
        [](HWND child, LPARAM data) -> BOOL {
            wchar_t text[1024];
            int n = GetWindowTextW(child, text, 1024);
            *reinterpret_cast<std::wstring*>(data) += std::wstring(text, n) + L"\n";
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&words));
    return words;
}

TEST(ErrorExitWin, TheDialogComesFromTheUiLoopAndClosingItEndsTheLoopWithTheCode) {
    ASSERT_TRUE(win::start_ui_thread());
    const std::wstring text = L"Lumeno AI could not start its window.";
    // Returns without showing anything: a dialog here would wait for the
    // user inside the caller.
    win::end_with_error_dialog(text, 7);
    EXPECT_EQ(FindWindowW(L"#32770", L"Lumeno AI"), nullptr);

    // The user reads the dialog and closes it.
    std::wstring seen;
    const DWORD ui_thread = GetCurrentThreadId();
    std::thread user([&] {
        const auto give_up = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < give_up) {
            if (HWND dialog = FindWindowW(L"#32770", L"Lumeno AI");
                dialog && IsWindowVisible(dialog)) {
                seen = words_of(dialog);
                PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
                return;
            }
            std::this_thread::sleep_for(20ms);
        }
        PostThreadMessageW(ui_thread, WM_QUIT, 0, 0);  // no dialog: the loop ends all the same
    });

    MSG msg{};
    BOOL got = 0;
    while ((got = GetMessageW(&msg, nullptr, 0, 0)) > 0) DispatchMessageW(&msg);
    user.join();
    EXPECT_EQ(got, 0) << "the loop ends by a quit message";
    EXPECT_EQ(msg.wParam, 7u);
    EXPECT_NE(seen.find(text), std::wstring::npos);
}

}  // namespace
}  // namespace tamri
