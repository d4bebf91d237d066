// One instance per logon session: a named mutex held for the process's life,
// and a hidden top-level window that a second start finds by class and title
// and sends its command line to in a WM_COPYDATA message.
#include "platform/single_instance.h"

#include <windows.h>

#include <cwchar>
#include <iterator>
#include <string>
#include <thread>

#include "platform/portable/instance_frame.h"
#include "platform/windows/system_error_win.h"
#include "platform/windows/unique_handle_win.h"
#include "platform/windows/wide_text_win.h"

namespace tamri {
namespace {

using win::UniqueHandle;

// Without a namespace prefix the lock lives in the logon session's own
// namespace: each session runs its own shell.
std::wstring lock_name(std::string_view identifier) {
    return win::to_wide(std::string(identifier) + "-sim");
}
std::wstring class_name(std::string_view identifier) {
    return win::to_wide(std::string(identifier) + "-sic");
}
std::wstring window_title(std::string_view identifier) {
    return win::to_wide(std::string(identifier) + "-siw");
}

// A backslash would name another namespace or fail the call.
bool valid_identifier(std::string_view identifier) {
    return !identifier.empty() && identifier.find('\\') == std::string_view::npos;
}

class WinInstanceLock final : public InstanceLock {
  public:
    WinInstanceLock(UniqueHandle mutex, std::string identifier)
        : mutex_(std::move(mutex)), identifier_(std::move(identifier)) {}

    ~WinInstanceLock() override {
        if (window_) {
            SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
            DestroyWindow(window_);
            UnregisterClassW(class_name(identifier_).c_str(), GetModuleHandleW(nullptr));
        }
        // Only the thread that took it can release it; from any other the
        // close below leaves it abandoned, which frees it all the same.
        ReleaseMutex(mutex_.get());
    }

    // The window belongs to the calling thread, which must be the UI thread
    // and run its message loop: hand-offs then arrive inside that loop (or
    // any modal loop on it), and the callback runs there directly. `post`
    // is not needed for that.
    // Here the web views change their graphics mode in the running process:
    // nothing starts again.
    Result<void> start_successor(const std::string&, const std::vector<std::string>&) override {
        return fail("the running instance cannot pass its lock on");
    }

    Result<void> listen(OnHandOff on_hand_off, Post, InstanceListenerTimings) override {
        if (window_) return fail("the instance lock already receives hand-offs");
        on_hand_off_ = std::move(on_hand_off);
        HINSTANCE instance = GetModuleHandleW(nullptr);
        const std::wstring cls = class_name(identifier_);
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = window_proc;
        wc.hInstance = instance;
        wc.lpszClassName = cls.c_str();
        if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
            return fail(
                win::describe("could not register the hand-off window class", GetLastError()));
        // A real top-level window, so FindWindow sees it, yet one that is
        // never seen: no size, no activation, clicks pass through, layered
        // without content, and no task-bar button.
        window_ =
            CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_TRANSPARENT | WS_EX_LAYERED | WS_EX_TOOLWINDOW,
                            cls.c_str(), window_title(identifier_).c_str(), WS_POPUP, 0, 0, 0, 0,
                            nullptr, nullptr, instance, nullptr);
        if (!window_) {
            DWORD err = GetLastError();
            UnregisterClassW(cls.c_str(), instance);
            return fail(win::describe("could not create the hand-off window", err));
        }
        SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        SetWindowLongPtrW(window_, GWL_STYLE, WS_VISIBLE | WS_POPUP);
        // A start from a normal process must still reach a shell that runs
        // elevated; the message is all that is let through.
        ChangeWindowMessageFilterEx(window_, WM_COPYDATA, MSGFLT_ALLOW, nullptr);
        return {};
    }

  private:
    static LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
        switch (msg) {
            // Any program of the session may ask a top-level window to close
            // or rename it; later starts find this one by its title, so it
            // keeps both for the life of the lock. Its own title was set at
            // creation, which sends no WM_SETTEXT.
            case WM_CLOSE:
                return 0;
            case WM_SETTEXT:
                return FALSE;
            case WM_COPYDATA:
                break;
            default:
                return DefWindowProcW(hwnd, msg, wparam, lparam);
        }
        auto* self = reinterpret_cast<WinInstanceLock*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
        if (!self || !copy) return 1;
        // The cap of the socket channel holds here too: a command line is far
        // smaller, and decoding more (a field per zero byte) would cost the
        // UI thread time and many times the data in memory.
        if (copy->cbData > kMaxHandOffData) return 1;
        std::string_view data;
        if (copy->lpData && copy->cbData)
            data = std::string_view(static_cast<const char*>(copy->lpData), copy->cbData);
        // Other tags are answered and otherwise ignored.
        if (auto hand_off = decode_hand_off(static_cast<std::uint32_t>(copy->dwData), data)) {
            // Nothing may unwind through the system's dispatch.
            try {
                self->on_hand_off_(std::move(*hand_off));
            } catch (...) {
            }
        }
        return 1;
    }

    UniqueHandle mutex_;  // closed last
    std::string identifier_;
    OnHandOff on_hand_off_;
    HWND window_ = nullptr;
};

// The full path of a process's program file; empty when it cannot be told.
std::wstring program_file(HANDLE process) {
    std::wstring path(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD size = static_cast<DWORD>(path.size());
        if (QueryFullProcessImageNameW(process, 0, path.data(), &size)) {
            path.resize(size);
            return path;
        }
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) break;
        path.resize(path.size() * 4);
    }
    return {};
}

// A dialog (a message box or task dialog) that another process of this very
// program file shows: what a start shows before it takes hand-offs.
HWND find_start_message() {
    struct Search {
        std::wstring program;
        DWORD self = GetCurrentProcessId();
        HWND found = nullptr;
    } search{program_file(GetCurrentProcess())};
    if (search.program.empty()) return nullptr;
    EnumWindows(
        [](HWND window, LPARAM param) -> BOOL {
            auto& s = *reinterpret_cast<Search*>(param);
            wchar_t window_class[16];
            if (!IsWindowVisible(window) ||
                GetClassNameW(window, window_class, std::size(window_class)) == 0 ||
                std::wcscmp(window_class, L"#32770") != 0)
                return TRUE;
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner == 0 || owner == s.self) return TRUE;
            UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, owner));
            if (!process) return TRUE;
            const std::wstring program = program_file(process.get());
            if (program.empty() || CompareStringOrdinal(program.c_str(), -1, s.program.c_str(), -1,
                                                        TRUE) != CSTR_EQUAL)
                return TRUE;
            s.found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

class WindowTarget final : public HandOffTarget {
  public:
    explicit WindowTarget(std::string_view identifier)
        : class_(class_name(identifier)), title_(window_title(identifier)) {}

    bool look() override {
        window_ = FindWindowW(class_.c_str(), title_.c_str());
        return window_ != nullptr;
    }

    HandOffOutcome send(std::uint32_t form, std::string_view data,
                        std::chrono::milliseconds timeout) override {
        if (!window_) return HandOffOutcome::unanswered;
        // The running shell reveals its window in answer; only the process
        // that the user started may hand it the foreground.
        DWORD owner = 0;
        GetWindowThreadProcessId(window_, &owner);
        if (owner) AllowSetForegroundWindow(owner);
        COPYDATASTRUCT copy{};
        copy.dwData = form;
        copy.cbData = static_cast<DWORD>(data.size());
        copy.lpData = const_cast<char*>(data.data());
        DWORD_PTR answer = 0;
        // Waits until the running shell has handled it, or the time-out.
        if (!SendMessageTimeoutW(window_, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy),
                                 SMTO_NORMAL, static_cast<UINT>(timeout.count()), &answer))
            return HandOffOutcome::unanswered;
        return HandOffOutcome::answered;
    }

    // The user started this process, so it may hand the foreground on.
    bool bring_forward_start_message() override {
        HWND message = find_start_message();
        if (!message) return false;
        if (IsIconic(message)) ShowWindow(message, SW_RESTORE);
        SetForegroundWindow(message);
        return true;
    }

  private:
    std::wstring class_;
    std::wstring title_;
    HWND window_ = nullptr;
};

std::string current_directory() {
    DWORD n = GetCurrentDirectoryW(0, nullptr);
    if (n == 0) return {};
    std::wstring buffer(n, L'\0');
    n = GetCurrentDirectoryW(n, buffer.data());
    if (n == 0 || n >= buffer.size()) return {};
    buffer.resize(n);
    return win::from_wide(buffer);
}

}  // namespace

Result<std::unique_ptr<InstanceLock>> acquire_instance(std::string_view identifier) {
    if (!valid_identifier(identifier))
        return fail("the application identifier is not a valid name");
    UniqueHandle mutex(CreateMutexW(nullptr, TRUE, lock_name(identifier).c_str()));
    DWORD err = GetLastError();
    if (mutex && err == ERROR_ALREADY_EXISTS) return std::unique_ptr<InstanceLock>();
    // Made by a shell of this session that runs with other rights (elevated,
    // say): it exists, so another instance runs.
    if (!mutex && err == ERROR_ACCESS_DENIED) return std::unique_ptr<InstanceLock>();
    if (!mutex) return fail(win::describe("could not create the instance lock", err));
    return std::make_unique<WinInstanceLock>(std::move(mutex), std::string(identifier));
}

HandOffOutcome hand_off_to_running_instance(std::string_view identifier,
                                            const std::vector<std::string>& args,
                                            const SecondInstanceTimings& timings) {
    if (!valid_identifier(identifier)) return HandOffOutcome::not_found;
    WindowTarget target(identifier);
    return hand_off_to_first_instance(
        target, current_directory(), args, [](auto pause) { std::this_thread::sleep_for(pause); },
        timings);
}

}  // namespace tamri
