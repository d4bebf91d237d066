#include "platform/windows/ui_thread_win.h"

#include <windows.h>

#include <deque>
#include <mutex>

namespace tamri::win {
namespace {

constexpr UINT kRunPosted = WM_APP + 1;
constexpr wchar_t kClassName[] = L"com.kestrova.ai.desktop.ui-thread";

struct PostQueue {
    std::mutex mutex;
    std::deque<std::function<void()>> tasks;
    bool wake_pending = false;  // one wake message covers every queued task
};

// Lives until the process ends: tasks may be posted by threads that outlive
// every object of ours.
PostQueue& queue() {
    static auto* q = new PostQueue;
    return *q;
}

HWND g_post_window = nullptr;
DWORD g_ui_thread = 0;

// One task per wake message. A task may run a modal loop (a menu, a dialog)
// that only returns when the user answers; the wake for the tasks behind it
// is posted before it runs, so that loop runs them meanwhile.
void run_posted() {
    std::function<void()> task;
    {
        std::lock_guard lock(queue().mutex);
        if (queue().tasks.empty()) {
            queue().wake_pending = false;
            return;
        }
        task = std::move(queue().tasks.front());
        queue().tasks.pop_front();
        if (queue().tasks.empty()) {
            queue().wake_pending = false;
        } else if (!PostMessageW(g_post_window, kRunPosted, 0, 0)) {
            queue().wake_pending = false;  // the next post tries again
        }
    }
    task();
}

LRESULT CALLBACK post_window_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == kRunPosted) {
        run_posted();
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

}  // namespace

Result<void> start_ui_thread() {
    if (g_post_window) return {};
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = post_window_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kClassName;
    if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return fail("cannot register the UI thread's window class");
    g_post_window =
        CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    if (!g_post_window) return fail("cannot create the UI thread's message window");
    g_ui_thread = GetCurrentThreadId();
    return {};
}

void post_to_ui(std::function<void()> task) {
    bool wake = false;
    {
        std::lock_guard lock(queue().mutex);
        queue().tasks.push_back(std::move(task));
        if (!queue().wake_pending) queue().wake_pending = wake = true;
    }
    if (wake && !PostMessageW(g_post_window, kRunPosted, 0, 0)) {
        // The message queue is full or the window is gone: the next post
        // tries again rather than the tasks waiting for a wake that never comes.
        std::lock_guard lock(queue().mutex);
        queue().wake_pending = false;
    }
}

bool on_ui_thread() {
    return g_ui_thread != 0 && GetCurrentThreadId() == g_ui_thread;
}

}  // namespace tamri::win
