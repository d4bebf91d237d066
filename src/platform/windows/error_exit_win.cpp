/*
 * Queues a modal error box and the quit after it as one UI-thread task.
 */
#include "platform/windows/error_exit_win.h"

#include <windows.h>

#include "config/identity.h"
#include "platform/windows/ui_thread_win.h"
#include "platform/windows/wide_text_win.h"

namespace tamri::win {

void end_with_error_dialog(std::wstring text, int exit_code) {
    post_to_ui([text = std::move(text), exit_code] {
        const std::wstring title = to_wide(identity::kProductName);
        MessageBoxW(nullptr, text.c_str(), title.c_str(), MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
        // Ends the loop of the calling thread only, so it must run inside the posted task.
        PostQuitMessage(exit_code);
    });
}

}  // namespace tamri::win
