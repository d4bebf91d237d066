// The stand-in's machinery: the loader's exported functions, the UI thread's
// message loop hook, the test's commands, the log and the verdict.
#include "standin.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include "config.h"
#include "platform/windows/wide_text_win.h"
#include "webview.h"

namespace standin {
namespace {

constexpr wchar_t kSettingsFile[] = L"webview-standin-settings.txt";
constexpr wchar_t kCommandsFile[] = L"webview-standin-commands.txt";
constexpr wchar_t kLogFile[] = L"webview-standin-log.txt";
constexpr wchar_t kVerdictFile[] = L"webview-standin-verdict.txt";
// Sent by post(), one message for each task it queues.
constexpr UINT kRunTask = WM_APP + 7;
constexpr UINT_PTR kCommandTimer = 1;

HMODULE g_module = nullptr;
// Zero until the first environment is asked for, then the thread that asked; it is not changed
// after that.
DWORD g_ui_thread = 0;
HWND g_window = nullptr;
// Set by write_verdict: objects let go while the process ends are not reported as used off the UI
// thread.
bool g_exiting = false;

// Lives until the process ends: worker threads may post at any time.
struct State {
    // Guards the log, the counts, the two lists and the tasks. It is not recursive, so a function
    // that holds it must not call record(), fault() or post().
    std::mutex mutex;
    HANDLE log = INVALID_HANDLE_VALUE;
    std::map<std::string, long> live;
    std::vector<std::string> faults;
    std::vector<std::string> unmodelled;
    std::deque<std::function<void()>> tasks;
    // Byte offset in the commands file just past the last command taken. Used by poll_commands
    // without the lock.
    LONGLONG commands_read = 0;
};
State& state() {
    static auto* s = new State;
    return *s;
}

void write_line(HANDLE file, const std::string& line) {
    DWORD written = 0;
    WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

// Keeps the log at one entry a line, whatever text a page or the program supplies.
std::string one_line(std::string text) {
    for (char& c : text) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return text;
}

// --- the UI thread's loop --------------------------------------------------

void run_one_task() {
    std::function<void()> task;
    {
        // The task is moved out under the lock but run after it is released, since it may itself
        // call post() or record(), which take the same mutex.
        std::lock_guard lock(state().mutex);
        if (state().tasks.empty()) return;
        task = std::move(state().tasks.front());
        state().tasks.pop_front();
    }
    task();
}

std::vector<std::wstring> split_tabs(const std::wstring& line) {
    std::vector<std::wstring> fields;
    size_t start = 0;
    for (;;) {
        size_t tab = line.find(L'\t', start);
        // Empty fields are kept: "a", two tabs and "b" give three fields, the middle one empty. An
        // empty line gives one empty field, so callers can count on f[0].
        fields.push_back(line.substr(start, tab == std::wstring::npos ? tab : tab - start));
        if (tab == std::wstring::npos) return fields;
        start = tab + 1;
    }
}

COREWEBVIEW2_SCRIPT_DIALOG_KIND dialog_kind(const std::wstring& name) {
    if (name == L"confirm") return COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM;
    if (name == L"prompt") return COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT;
    if (name == L"beforeunload") return COREWEBVIEW2_SCRIPT_DIALOG_KIND_BEFOREUNLOAD;
    return COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT;
}

bool has_field(const std::vector<std::wstring>& f, const wchar_t* word) {
    // Starts after the command's name, which split_tabs makes sure is there. The modifiers of
    // "key" may therefore come in any order.
    return std::find(f.begin() + 1, f.end(), word) != f.end();
}

// Page commands wait until there is a view to carry them out.
bool runnable(const std::vector<std::wstring>& f) {
    return f[0] == L"quit" || current_view();
}

void run_command(const std::vector<std::wstring>& f) {
    const std::wstring& name = f[0];
    // A field that was left out reads as empty, which _wtoi then turns into 0.
    auto arg = [&](size_t i) { return i < f.size() ? f[i] : std::wstring(); };
    record("command " + narrow(name));
    if (name == L"quit") {
        // As when the session ends: the loop gets its quit message.
        PostQuitMessage(0);
        return;
    }
    // Not null here: poll_commands asks runnable() first, which lets only "quit" through without a
    // view.
    WebView* view = current_view();
    if (name == L"click")
        view->user_navigates(arg(1), arg(2));
    else if (name == L"script-navigate")
        view->script_navigates(arg(1));
    else if (name == L"open")
        view->script_opens_window(arg(1));
    else if (name == L"frame")
        view->frame_navigates(arg(1));
    else if (name == L"message")
        view->page_posts(arg(1));
    else if (name == L"message-from")
        view->page_posts(arg(2), arg(1));
    else if (name == L"frame-message")
        view->frame_posts(arg(1), arg(2));
    else if (name == L"nested-frame-message")
        view->nested_frame_posts(arg(1), arg(2));
    else if (name == L"download")
        view->download(arg(1));
    else if (name == L"request")
        view->page_requests(arg(1),
                            static_cast<COREWEBVIEW2_WEB_RESOURCE_CONTEXT>(_wtoi(arg(2).c_str())));
    else if (name == L"alert" || name == L"confirm" || name == L"prompt" || name == L"beforeunload")
        view->script_dialog(dialog_kind(name), arg(1), arg(2));
    else if (name == L"permission")
        view->permission_asked(static_cast<COREWEBVIEW2_PERMISSION_KIND>(_wtoi(arg(1).c_str())),
                               arg(2));
    else if (name == L"screen-capture")
        view->screen_capture_asked(arg(1));
    else if (name == L"drop")
        view->user_drops(arg(1), arg(2) == L"handled");
    else if (name == L"notify")
        view->page_notifies({}, arg(1), arg(2));
    else if (name == L"frame-notify")
        view->page_notifies(arg(1), arg(2), arg(3));
    else if (name == L"close-notification")
        page_closes_notification(_wtoi(arg(1).c_str()));
    else if (name == L"balloon")
        tray_balloon_event(arg(1));
    else if (name == L"back")
        view->user_goes_back();
    else if (name == L"leave-prompt")
        view->page_guards_leaving();
    else if (name == L"render-exit")
        view->process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
    else if (name == L"render-unresponsive")
        view->process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE);
    else if (name == L"gpu-exit")
        view->process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED);
    else if (name == L"browser-exit")
        view->environment()->browser_exited();
    else if (name == L"fullscreen")  // on or off: the page's own calls
        view->page_full_screen(arg(1) == L"on");
    else if (name == L"fail-next")
        view->fail_next(static_cast<COREWEBVIEW2_WEB_ERROR_STATUS>(_wtoi(arg(1).c_str())));
    else if (name == L"context-menu")
        view->user_right_clicks(arg(1), arg(2));
    else if (name == L"context-menu-choose")
        view->user_chooses_menu_entry(arg(1));
    else if (name == L"key") {
        // There may be no controller, and then the command does nothing. Base 0 lets the key code
        // be written as 0x74 or as 116 alike.
        if (Controller* c = current_controller())
            c->user_presses(static_cast<UINT>(wcstoul(arg(1).c_str(), nullptr, 0)),
                            has_field(f, L"ctrl"), has_field(f, L"shift"), has_field(f, L"alt"));
    } else if (name == L"zoom") {
        if (Controller* c = current_controller()) c->user_zooms(_wtof(arg(1).c_str()));
    } else
        record("unknown command " + narrow(name));
}

// Reads the commands appended since the last look. The read position moves
// past a command before it runs: a command may open a modal loop, whose
// messages look again meanwhile and carry on with the commands after it.
void poll_commands() {
    // Shared for writing and deleting, so the test can append to the file or replace it while it
    // is open here.
    HANDLE file = CreateFileW(beside_dll(kCommandsFile).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    std::string text;
    LARGE_INTEGER at{};
    at.QuadPart = state().commands_read;
    if (SetFilePointerEx(file, at, nullptr, FILE_BEGIN)) {
        char buffer[4096];
        DWORD n = 0;
        while (ReadFile(file, buffer, sizeof buffer, &n, nullptr) && n > 0) text.append(buffer, n);
    }
    CloseHandle(file);
    const LONGLONG base = state().commands_read;
    size_t start = 0;
    for (;;) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) return;  // an unfinished line waits
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Positions in `text` count from `base`. With base 100 and the lines "back" and "quit",
        // the first line feed is at 4 and next is 105; the second is at 9 and next is 110.
        const LONGLONG next = base + static_cast<LONGLONG>(end + 1);
        std::vector<std::wstring> fields = split_tabs(wide(line));
        // The position stays before this command, so it and those after it wait for a later tick
        // of the timer, when a view may exist.
        if (!line.empty() && !runnable(fields)) return;
        state().commands_read = next;
        if (!line.empty()) run_command(fields);
        // The nested look has already run commands that are also in `text`; going on here would
        // run them twice.
        if (state().commands_read != next) return;  // a nested look went on
        start = end + 1;
    }
}

LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    // Tasks and the timer come as messages to a window rather than to the thread, so any loop that
    // dispatches messages, a modal one included, keeps them going.
    if (msg == kRunTask) {
        run_one_task();
        return 0;
    }
    if (msg == WM_TIMER && wparam == kCommandTimer) {
        poll_commands();
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

void make_window() {
    // A second environment shares the window and its timer.
    if (g_window) return;
    WNDCLASSW wc{};
    wc.lpfnWndProc = window_proc;
    wc.hInstance = g_module;
    wc.lpszClassName = L"webview-standin-loop";
    RegisterClassW(&wc);
    // A message-only window: it is not visible and gets no broadcasts, but messages can be posted
    // to it.
    g_window = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                               g_module, nullptr);
    // The commands file is looked at about ten times a second, as long as the thread dispatches
    // messages.
    SetTimer(g_window, kCommandTimer, 100, nullptr);
}

// --- the loader's functions --------------------------------------------------

std::vector<int> version_parts(std::wstring_view v) {
    // Reads up to the first character that is neither digit nor dot: "120.0.2210.55 beta" gives
    // 120, 0, 2210 and 55.
    std::vector<int> parts;
    int value = 0;
    // Stays false for a text without digits, so that an empty version gives no numbers instead of
    // a single 0.
    bool any = false;
    for (wchar_t c : v) {
        if (c >= L'0' && c <= L'9') {
            value = value * 10 + (c - L'0');
            any = true;
        } else if (c == L'.') {
            parts.push_back(value);
            value = 0;
        } else {
            break;
        }
    }
    if (any) parts.push_back(value);
    return parts;
}

int compare_versions(std::wstring_view a, std::wstring_view b) {
    auto pa = version_parts(a), pb = version_parts(b);
    // The vectors compare number by number, so 99.0 comes before 100.0, which a comparison of the
    // texts would turn round. Where one is the start of the other the shorter is the lower: 1.2
    // before 1.2.0.
    return pa < pb ? -1 : pa > pb ? 1 : 0;
}

std::wstring default_version() {
    return TAMRI_WEBVIEW2_TARGET_VERSION;
}

std::wstring installed_version() {
    // A version in the settings wins, which lets a test pose as a runtime older or newer than the
    // one the program targets.
    return config().version.empty() ? default_version() : config().version;
}

std::wstring get_string(
    ICoreWebView2EnvironmentOptions* options,
    HRESULT (STDMETHODCALLTYPE ICoreWebView2EnvironmentOptions::*get)(LPWSTR*)) {
    LPWSTR value = nullptr;
    std::wstring out;
    // A failed getter and a null string both read as empty. The string belongs to the caller, who
    // frees it once it is copied; CoTaskMemFree accepts null.
    if (SUCCEEDED((options->*get)(&value)) && value) out = value;
    CoTaskMemFree(value);
    return out;
}

// The schemes the options register, written to the log as the runtime reads them.
std::vector<std::wstring> registered_schemes(ICoreWebView2EnvironmentOptions* options) {
    std::vector<std::wstring> names;
    if (!options) return names;
    ICoreWebView2EnvironmentOptions4* options4 = nullptr;
    // Options without this later interface are no error: they just register no schemes.
    if (FAILED(options->QueryInterface(IID_ICoreWebView2EnvironmentOptions4,
                                       reinterpret_cast<void**>(&options4))) ||
        !options4)
        return names;
    UINT32 count = 0;
    ICoreWebView2CustomSchemeRegistration** list = nullptr;
    if (SUCCEEDED(options4->GetCustomSchemeRegistrations(&count, &list)) && list) {
        for (UINT32 i = 0; i < count; ++i) {
            LPWSTR name = nullptr;
            BOOL secure = FALSE, authority = FALSE;
            UINT32 origin_count = 0;
            LPWSTR* origins = nullptr;
            list[i]->get_SchemeName(&name);
            list[i]->get_TreatAsSecure(&secure);
            list[i]->get_HasAuthorityComponent(&authority);
            // What the lists hand out is the caller's to give back: each origin string and their
            // array, the scheme's name, the reference to each registration, and at the end the
            // list itself. The name is copied into `names` before it is freed.
            list[i]->GetAllowedOrigins(&origin_count, &origins);
            std::string line = "custom scheme " + narrow(name ? name : L"") +
                               " secure=" + (secure ? "1" : "0") +
                               " authority=" + (authority ? "1" : "0") + " origins=";
            for (UINT32 j = 0; j < origin_count; ++j) {
                line += (j ? "," : "") + narrow(origins[j]);
                CoTaskMemFree(origins[j]);
            }
            CoTaskMemFree(origins);
            record(line);
            if (name) names.push_back(name);
            CoTaskMemFree(name);
            list[i]->Release();
        }
        CoTaskMemFree(list);
    }
    options4->Release();
    return names;
}

// Creations waiting to complete, kept on the UI thread: a worker that delays
// one only posts its number back.
std::map<int, Ref<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>>& pending() {
    // The map is not destroyed with the other statics; write_verdict empties it when the process
    // ends.
    static auto* p =
        new std::map<int, Ref<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>>;
    return *p;
}

void finish_environment(int number, HRESULT result, std::vector<std::wstring> schemes,
                        std::wstring arguments) {
    auto it = pending().find(number);
    if (it == pending().end()) return;
    // The handler is copied and its entry erased before the call: the copy keeps it alive, and the
    // handler may ask for another environment, which changes the map. It also means that a number
    // completes once at most.
    auto handler = it->second;
    pending().erase(it);
    if (FAILED(result)) {
        record("environment creation completes with " + hex(result));
        handler->Invoke(result, nullptr);
        return;
    }
    auto environment =
        Ref<Environment>::adopt(new Environment(std::move(schemes), installed_version(),
                                                std::move(arguments)));
    record("environment created");
    handler->Invoke(S_OK, environment.get());
}

}  // namespace

// --- shared pieces -----------------------------------------------------------

std::wstring beside_dll(const wchar_t* name) {
    wchar_t path[MAX_PATH * 2];
    // Asked with the DLL's own handle, as a null one would give the path of the program's
    // executable.
    DWORD n = GetModuleFileNameW(g_module, path, MAX_PATH * 2);
    std::wstring folder(path, n);
    return folder.substr(0, folder.find_last_of(L"\\/") + 1) + name;
}

const Config& config() {
    // Read at the first call and kept, so a change to the file during the run has no effect.
    // Without a file the defaults of Config hold.
    static const Config c = [] {
        Config out;
        HANDLE file =
            CreateFileW(beside_dll(kSettingsFile).c_str(), GENERIC_READ,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) return out;
        std::string text;
        char buffer[4096];
        DWORD n = 0;
        while (ReadFile(file, buffer, sizeof buffer, &n, nullptr) && n > 0) text.append(buffer, n);
        CloseHandle(file);
        std::istringstream lines(text);
        std::string key, value;
        // Goes word by word, not line by line: a key that needs a value takes the next word, the
        // flags take none, and a word that matches no key is passed over.
        while (lines >> key) {
            auto hr = [&] {
                lines >> value;
                // Base 0 accepts hexadecimal and decimal. Failure codes such as 0x80004005 are too
                // big for a signed long here, so they are read unsigned and then cast.
                return static_cast<HRESULT>(std::stoul(value, nullptr, 0));
            };
            if (key == "version") {
                lines >> value;
                out.version = wide(value);
            } else if (key == "missing") {
                out.missing = true;
            } else if (key == "environment-result") {
                out.environment_result = hr();
            } else if (key == "environment-call-result") {
                out.environment_call_result = hr();
            } else if (key == "environment-delay") {
                lines >> value;
                // Given in seconds, with a fraction if wanted: 1.5 becomes 1500 ms.
                out.environment_delay_ms = static_cast<DWORD>(std::stod(value) * 1000);
            } else if (key == "environment-never") {
                out.environment_never = true;
            } else if (key == "controller-result") {
                out.controller_result = hr();
            } else if (key == "first-version") {
                out.first_version = true;
            } else if (key == "cookies-unanswered") {
                out.cookies_unanswered = true;
            } else if (key == "browser-exit-during") {
                lines >> value;
                out.browser_exit_during = wide(value);
            }
        }
        return out;
    }();
    return c;
}

void record(const std::string& text) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (s.log == INVALID_HANDLE_VALUE) {
        // Opened at the first line and kept open. Append access puts each write at the end, and
        // OPEN_ALWAYS leaves what is already there. If opening fails the line is lost, and the
        // next call tries again.
        s.log = CreateFileW(beside_dll(kLogFile).c_str(), FILE_APPEND_DATA,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_ALWAYS, 0, nullptr);
        if (s.log == INVALID_HANDLE_VALUE) return;
    }
    const DWORD thread = GetCurrentThreadId();
    // Before the first environment there is no UI thread yet.
    const char* where = !g_ui_thread ? "-" : thread == g_ui_thread ? "ui" : "off-ui";
    // A line reads like "4312 ui command back": thread number, whether that is the UI thread, then
    // the text.
    write_line(s.log, std::to_string(thread) + " " + where + " " + one_line(text) + "\n");
}

void fault(const std::string& text) {
    // Before the lock, because record() takes the same mutex.
    record("FAULT " + text);
    std::lock_guard lock(state().mutex);
    state().faults.push_back(text);
}

void entered(const char* kind, const char* method) {
    // Calls on the UI thread pass without a word, and so does any call once the process is ending.
    if (g_exiting || GetCurrentThreadId() == g_ui_thread) return;
    fault(std::string(kind) + "::" + method + " called off the UI thread");
}

HRESULT unmodelled(const char* kind, const char* method) {
    // This and the record come before the lock, as both may take it themselves. The call is thus
    // in the log at once and in the verdict at the end, while the program gets a plain E_NOTIMPL.
    entered(kind, method);
    std::string name = std::string(kind) + "::" + method;
    record("unmodelled call " + name);
    std::lock_guard lock(state().mutex);
    state().unmodelled.push_back(name);
    return E_NOTIMPL;
}

DWORD ui_thread() {
    return g_ui_thread;
}

int& handler_depth() {
    // Handed out by reference so that callers can change it. Above zero means that an event
    // handler is running, which is what watched_shell_execute tells apart.
    static int depth = 0;  // UI thread only
    return depth;
}

void post(std::function<void()> task) {
    {
        // Queued before the message goes out, so that the message finds its task. The lock ends
        // before the post, and tasks run in the order they were queued.
        std::lock_guard lock(state().mutex);
        state().tasks.push_back(std::move(task));
    }
    PostMessageW(g_window, kRunTask, 0, 0);
}

std::string narrow(std::wstring_view text) {
    return tamri::win::from_wide(text);
}

std::wstring wide(std::string_view text) {
    return tamri::win::to_wide(text);
}

HRESULT copy_out(std::wstring_view text, LPWSTR* out) {
    if (!out) return E_POINTER;
    // Allocated with the COM allocator because the caller frees it with CoTaskMemFree. One
    // character more for the terminator: a text of 3 takes 8 bytes.
    auto* p = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    if (!p) return E_OUTOFMEMORY;
    text.copy(p, text.size());
    // string_view::copy writes no terminator of its own.
    p[text.size()] = L'\0';
    *out = p;
    return S_OK;
}

std::wstring json_quote(std::wstring_view text) {
    std::wstring out = L"\"";
    for (wchar_t c : text) {
        if (c == L'"' || c == L'\\') {
            out += L'\\';
            out += c;
        } else if (c < 0x20) {
            wchar_t escaped[8];
            swprintf(escaped, 8, L"\\u%04x", static_cast<unsigned>(c));
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + L"\"";
}

std::string hex(HRESULT hr) {
    char text[16];
    // The cast makes the value fit %lX and shows a failure, which is negative as an HRESULT, as
    // its usual eight digits: E_FAIL gives 0x80004005.
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hr));
    return text;
}

Counted::Counted(const char* kind) : kind_(kind) {
    std::lock_guard lock(state().mutex);
    // Counted by the text of the kind, from zero for a new one, so classes that give the same name
    // share a count.
    ++state().live[kind];
}

Counted::~Counted() {
    std::lock_guard lock(state().mutex);
    --state().live[kind_];
}

ULONG Counted::add_ref() {
    entered(kind_, "AddRef");
    return ++refs_;
}

// Returns what is left and deletes nothing itself; the caller has to act on zero.
ULONG Counted::release() {
    entered(kind_, "Release");
    return --refs_;
}

std::string live_objects() {
    std::lock_guard lock(state().mutex);
    std::string out;
    for (const auto& [kind, count] : state().live) {
        // Kinds that are back at zero stay in the map and are left out here. The result reads like
        // "Notification 1, PermissionRequestedArgs 2", or is empty when nothing is alive.
        if (count != 0) out += (out.empty() ? "" : ", ") + kind + " " + std::to_string(count);
    }
    return out;
}

HRESULT query(IUnknown* self, REFIID riid, void** out,
              std::initializer_list<std::pair<const IID*, void*>> table) {
    if (!out) return E_POINTER;
    // The table pairs each interface with its own pointer, because an object with several bases
    // has a different address for each of them.
    for (const auto& [iid, p] : table) {
        if (IsEqualIID(riid, *iid)) {
            *out = p;
            // The pointer handed out carries a reference, which the caller releases. Counting
            // through `self` works for whichever interface was asked for.
            self->AddRef();
            return S_OK;
        }
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

// At the process's end: what was left over, and what went wrong.
void write_verdict() {
    // Comes first, as the objects released below may go on a thread other than the UI thread,
    // which entered() would report as a fault.
    g_exiting = true;
    // What the runtime itself still held for messages never dispatched.
    std::deque<std::function<void()>> left;
    {
        std::lock_guard lock(state().mutex);
        // Swapped out under the lock and destroyed after it: dropping a task can release the
        // objects it holds, and their Counted destructors take the mutex.
        left.swap(state().tasks);
    }
    left.clear();
    pending().clear();
    std::vector<std::string> lines;
    // Called outside the lock below, since live_objects() takes it too.
    if (std::string live = live_objects(); !live.empty())
        lines.push_back("objects never released: " + live);
    {
        std::lock_guard lock(state().mutex);
        for (const auto& f : state().faults) lines.push_back("fault: " + f);
        for (const auto& u : state().unmodelled) lines.push_back("unmodelled call: " + u);
    }
    if (lines.empty()) lines.push_back("clean");
    // Replaces the verdict of an earlier run. A run with nothing to report still writes one line,
    // so the file's presence shows that the end was reached.
    HANDLE file = CreateFileW(beside_dll(kVerdictFile).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                              nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    for (const auto& line : lines) write_line(file, line + "\n");
    CloseHandle(file);
}

}  // namespace standin

using namespace standin;

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        // Has to be set before anything is logged or read, as beside_dll() finds the folder of all
        // the files through it.
        g_module = module;
        DisableThreadLibraryCalls(module);
    } else if (reason == DLL_PROCESS_DETACH && reserved) {
        // The process is ending (not an unload): its verdict.
        write_verdict();
    }
    return TRUE;
}

STDAPI GetAvailableCoreWebView2BrowserVersionString(PCWSTR folder, LPWSTR* version) {
    if (!version) return E_POINTER;
    *version = nullptr;
    record("GetAvailableCoreWebView2BrowserVersionString folder=" +
           narrow(folder ? folder : L"(none)"));
    // The answer of a machine without the runtime; `version` stays null.
    if (config().missing) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    return copy_out(installed_version(), version);
}

STDAPI GetAvailableCoreWebView2BrowserVersionStringWithOptions(PCWSTR folder,
                                                               ICoreWebView2EnvironmentOptions*,
                                                               LPWSTR* version) {
    return GetAvailableCoreWebView2BrowserVersionString(folder, version);
}

STDAPI CompareBrowserVersions(PCWSTR a, PCWSTR b, int* result) {
    // Result is -1, 0 or 1: "99.0" against "100.0" gives -1.
    if (!a || !b || !result) return E_INVALIDARG;
    *result = compare_versions(a, b);
    return S_OK;
}

STDAPI CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR folder, PCWSTR data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
    // The thread that creates the environment is the one every object of it
    // belongs to.
    if (!g_ui_thread)
        g_ui_thread = GetCurrentThreadId();
    else if (g_ui_thread != GetCurrentThreadId())
        fault("an environment created on another thread");
    // Has to come before any post(), which needs the window, and on this thread, since a window's
    // messages go to the thread that made it.
    make_window();
    watch_the_opener();
    watch_the_title_bar();
    watch_the_tray();
    std::wstring target =
        options ? get_string(options,
                             &ICoreWebView2EnvironmentOptions::get_TargetCompatibleBrowserVersion)
                : std::wstring();
    const std::wstring arguments =
        options ? get_string(options,
                             &ICoreWebView2EnvironmentOptions::get_AdditionalBrowserArguments)
                : std::wstring();
    // Logged ahead of the checks, so that a call that is then refused shows up too.
    record(
        "CreateCoreWebView2EnvironmentWithOptions folder=" + narrow(folder ? folder : L"(none)") +
        " data=" + narrow(data_folder ? data_folder : L"(none)") + " target=" + narrow(target) +
        " arguments=" + narrow(arguments));
    if (!handler) return E_POINTER;
    // This failure is returned from the call itself and the handler is not invoked. An
    // "environment-result" failure lets the call succeed and reaches the handler later.
    if (FAILED(config().environment_call_result)) {
        record("environment creation call fails with " + hex(config().environment_call_result));
        return config().environment_call_result;
    }
    std::vector<std::wstring> schemes = registered_schemes(options);
    HRESULT result = config().environment_result;
    // The loader pairs the program only with a runtime at least as new as
    // the one it targets; an older one counts as none.
    if (config().missing || (!target.empty() && compare_versions(installed_version(), target) < 0))
        result = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    // Looked at only while nothing else has failed, so a missing or too old runtime is reported
    // first.
    if (SUCCEEDED(result) && other_browser_process_runs(arguments)) {
        record("environment refused: a browser process with other arguments still runs");
        result = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    }
    static int next = 0;
    const int number = ++next;
    pending()[number] = Ref<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(handler);
    // The handler stays in pending(), and so referenced, until write_verdict clears the map.
    if (config().environment_never) {
        record("environment creation will never complete");
        return S_OK;
    }
    const DWORD delay = config().environment_delay_ms;
    if (delay == 0) {
        // Queued even without a delay, so that the handler runs from the message loop after this
        // call has returned and not from inside it.
        post([number, result, schemes, arguments] {
            finish_environment(number, result, schemes, arguments);
        });
    } else {
        record("environment creation completes in " + std::to_string(delay) + " ms");
        // The thread sleeps and posts the number with copies of the plain values. It gets no
        // reference to the handler, because references are to be counted on the UI thread. It is
        // detached, so nothing waits for it at the end.
        std::thread([number, result, schemes, arguments, delay] {
            Sleep(delay);
            post([number, result, schemes, arguments] {
                finish_environment(number, result, schemes, arguments);
            });
        }).detach();
    }
    return S_OK;
}

STDAPI CreateCoreWebView2Environment(
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
    return CreateCoreWebView2EnvironmentWithOptions(nullptr, nullptr, nullptr, handler);
}
