// The update download's progress window, driven as the update flow drives
// it, for the Wine suite to look at and press:
//   progress_probe cancel   half of 1.0 MB received; waits for the user to
//                           close the window and prints "cancelled"
//   progress_probe close    a moving bar; after a line on standard input
//                           the worker closes the window itself and prints
//                           "closed" (and "cancelled" too if that counted
//                           as the user's)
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

int main(int argc, char** argv) {
    using namespace tamri;
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode != "cancel" && mode != "close") {
        std::fprintf(stderr, "usage: progress_probe cancel|close\n");
        return 2;
    }
    if (!win::start_ui_thread()) return 1;
    std::unique_ptr<ProgressDialogs> dialogs = make_system_progress_dialogs();

    std::thread worker([&] {
        std::mutex mutex;
        std::condition_variable cv;
        bool cancelled = false;
        auto exchange = std::make_shared<ProgressExchange>([&] {
            std::puts("cancelled");
            std::fflush(stdout);
            std::lock_guard lock(mutex);
            cancelled = true;
            cv.notify_all();
        });
        dialogs->open("Lumeno AI update", downloading_text("0.2.0"), std::string(kCancelButton),
                      exchange);
        if (mode == "cancel") {
            exchange->publish(download_progress(500'000, 1'000'000));
            std::unique_lock lock(mutex);
            cv.wait(lock, [&] { return cancelled; });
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
