#include "platform/windows/ui_thread_win.h"

#include <windows.h>

#include <algorithm>
#include <deque>
#include <map>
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

// Timers of the message window, by their id; only the UI thread touches them.
std::map<UINT_PTR, std::function<void()>>& timers() {
    static auto* t = new std::map<UINT_PTR, std::function<void()>>;
    return *t;
}
UINT_PTR g_last_timer = 0;

void run_timer(UINT_PTR id) {
    // A window timer repeats: this one is ended before its task runs.
    KillTimer(g_post_window, id);
    auto it = timers().find(id);
    if (it == timers().end()) return;
    std::function<void()> task = std::move(it->second);
    timers().erase(it);
    task();
}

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
    if (msg == WM_TIMER) {
        run_timer(wparam);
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

void post_to_ui_after(std::chrono::milliseconds delay, std::function<void()> task) {
    // A window's timers belong to the thread that owns the window.
    post_to_ui([delay, task = std::move(task)]() mutable {
        const auto ms = static_cast<UINT>(
            std::clamp<long long>(delay.count(), USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM));
        const UINT_PTR id = ++g_last_timer;
        timers().emplace(id, std::move(task));
        if (!SetTimer(g_post_window, id, ms, nullptr)) {
            // Without a timer the task would never run: it runs late rather
            // than never.
            std::function<void()> now = std::move(timers()[id]);
            timers().erase(id);
            post_to_ui(std::move(now));
        }
    });
}

bool on_ui_thread() {
    return g_ui_thread != 0 && GetCurrentThreadId() == g_ui_thread;
}

}  // namespace tamri::win
