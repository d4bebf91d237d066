// The update download's progress window, driven as the update flow drives
// it, for the Wine suite to look at and press:
//   progress_probe cancel   half of 1.0 MB received; waits for the user to
//                           close the window and prints "cancelled"
//   progress_probe close    a moving bar; after a line on standard input
//                           the worker closes the window itself and prints
//                           "closed" (and "cancelled" too if that counted
//                           as the user's)
//   progress_probe nested   as "cancel", with a message box titled "A page
//                           asks" opened on the UI thread inside the
//                           progress window's own loop, as a page's
//                           confirm() is; prints "inner closed" when the
//                           message box is closed
// It ends with exit code 0 once the window has gone.
#include <windows.h>

#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/progress_dialog.h"
#include "platform/windows/ui_thread_win.h"
#include "update/download_progress.h"

namespace {

HHOOK placing_hook = nullptr;

// Puts the message box in the screen's corner, off the progress window,
// which both would otherwise share at the centre.
LRESULT CALLBACK place_message_box(int code, WPARAM window, LPARAM data) {
    if (code == HCBT_ACTIVATE) {
        SetWindowPos(reinterpret_cast<HWND>(window), nullptr, 20, 20, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        UnhookWindowsHookEx(placing_hook);
        placing_hook = nullptr;
        return 0;
    }
    return CallNextHookEx(nullptr, code, window, data);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tamri;
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode != "cancel" && mode != "close" && mode != "nested") {
        std::fprintf(stderr, "usage: progress_probe cancel|close|nested\n");
        return 2;
    }
    if (!win::start_ui_thread()) return 1;
    std::unique_ptr<ProgressDialogs> dialogs = make_system_progress_dialogs();

    std::thread worker([&] {
        std::mutex mutex;
        std::condition_variable cv;
        bool cancelled = false;
        bool inner_closed = mode != "nested";
        auto exchange = std::make_shared<ProgressExchange>([&] {
            std::puts("cancelled");
            std::fflush(stdout);
            std::lock_guard lock(mutex);
            cancelled = true;
            cv.notify_all();
        });
        dialogs->open("Lumeno AI update", downloading_text("0.2.0"), std::string(kCancelButton),
                      exchange);
        if (mode == "nested") {
            // Runs on the UI thread once the progress window's loop has
            // begun, which dispatches it.
            win::post_to_ui([&] {
                placing_hook =
                    SetWindowsHookExW(WH_CBT, place_message_box, nullptr, GetCurrentThreadId());
                MessageBoxW(nullptr, L"Leave this page?", L"A page asks", MB_OKCANCEL);
                std::puts("inner closed");
                std::fflush(stdout);
                std::lock_guard lock(mutex);
                inner_closed = true;
                cv.notify_all();
            });
        }
        if (mode == "cancel" || mode == "nested") {
            exchange->publish(download_progress(500'000, 1'000'000));
            std::unique_lock lock(mutex);
            cv.wait(lock, [&] { return cancelled && inner_closed; });
        } else {
            exchange->publish(download_progress(123'456, std::nullopt));
            std::string line;
            std::getline(std::cin, line);
            exchange->close_and_wait();
            std::puts("closed");
            std::fflush(stdout);
        }
        win::post_to_ui([] { PostQuitMessage(0); });
    });

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    worker.join();
    return 0;
}
