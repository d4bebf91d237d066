// The engine process: started with an exact UTF-16 environment, a console of
// its own without a window, only the shell's standard handles, and alone in
// a job object that ends it when the shell ends, however the shell ends.
#include "platform/process.h"

#include <windows.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "platform/windows/system_error_win.h"
#include "platform/windows/ui_thread_win.h"
#include "platform/windows/unique_handle_win.h"
#include "platform/windows/wide_text_win.h"

namespace tamri {
namespace {

using win::UniqueHandle;

// The Ctrl+C the shell sends to the engine's console reaches every process
// attached to it, the shell included, on a thread the system starts in each.
// This handler takes it in the shell; unlike ignoring Ctrl+C outright
// (SetConsoleCtrlHandler(NULL, TRUE)), it is not handed on to the programs
// the shell starts (the next engine, an installer), and it never has to be
// taken back at a moment when the event may still be on its way. A GUI
// program has no console of its own whose Ctrl+C it could miss.
BOOL WINAPI take_own_ctrl_c(DWORD event) {
    return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? TRUE : FALSE;
}

// Once, before the first engine starts: the handler above, and Ctrl+C
// processing on, which children inherit, so an engine started by a shell
// that was itself started with Ctrl+C ignored can still be asked to end.
void prepare_ctrl_c() {
    static std::once_flag once;
    std::call_once(once, [] {
        SetConsoleCtrlHandler(take_own_ctrl_c, TRUE);
        SetConsoleCtrlHandler(nullptr, FALSE);
    });
}

// A process has one console at a time: attach, send and detach go one
// caller after the other.
std::mutex& console_mutex() {
    static std::mutex mutex;
    return mutex;
}

// Sends Ctrl+C to the console of process `pid`: the request to end that a
// console program can take to save its work. Needs the shell to be without
// a console of its own (a GUI program is): one it has would have to be given
// up, cutting off its output, so that case fails and the caller ends the
// engine the hard way instead.
Result<void> send_ctrl_c(DWORD pid) {
    std::lock_guard lock(console_mutex());
    // AttachConsole may put the console's handles in place of the shell's
    // standard handles (a log pipe, say); they are put back afterwards.
    const DWORD which[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    HANDLE saved[3];
    for (int i = 0; i < 3; ++i) saved[i] = GetStdHandle(which[i]);
    if (!AttachConsole(pid)) return fail(win::describe("AttachConsole", GetLastError()));
    const BOOL sent = GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
    const DWORD error = GetLastError();
    FreeConsole();
    for (int i = 0; i < 3; ++i) SetStdHandle(which[i], saved[i]);
    if (!sent) return fail(win::describe("GenerateConsoleCtrlEvent", error));
    return {};
}

class WinProcess final : public Process {
  public:
    WinProcess(UniqueHandle process, DWORD pid) : process_(std::move(process)), pid_(pid) {}
    WinProcess(const WinProcess&) = delete;
    WinProcess& operator=(const WinProcess&) = delete;
    ~WinProcess() override {
        // Waits for a report that is under way, so its callback never runs
        // on what is freed here.
        if (end_wait_) UnregisterWaitEx(end_wait_, INVALID_HANDLE_VALUE);
    }

    long pid() const override { return static_cast<long>(pid_); }

    // Ctrl+C on its console, as if the user had pressed it there.
    Result<void> ask_to_end() override {
        if (WaitForSingleObject(process_.get(), 0) == WAIT_OBJECT_0)
            return fail("the process has already ended");
        return send_ctrl_c(pid_);
    }

    // A wait of the system's thread pool on the process handle; its one
    // report goes to the UI thread's queue.
    Result<void> watch_end(std::function<void()> on_end) override {
        if (end_wait_) return fail("the process is already watched");
        on_end_ = std::make_unique<std::function<void()>>(std::move(on_end));
        if (!RegisterWaitForSingleObject(
                &end_wait_, process_.get(),
                [](PVOID data, BOOLEAN) {
                    win::post_to_ui(*static_cast<std::function<void()>*>(data));
                },
                on_end_.get(), INFINITE, WT_EXECUTEONLYONCE)) {
            end_wait_ = nullptr;
            return fail(win::describe("RegisterWaitForSingleObject", GetLastError()));
        }
        return {};
    }

    Result<void> terminate() override {
        if (!TerminateProcess(process_.get(), 1))
            return fail(win::describe("TerminateProcess", GetLastError()));
        return {};
    }

    Result<int> wait(std::chrono::milliseconds bound) override {
        const long long ms = std::clamp<long long>(bound.count(), 0, INFINITE - 1);
        switch (WaitForSingleObject(process_.get(), static_cast<DWORD>(ms))) {
            case WAIT_OBJECT_0:
                break;
            case WAIT_TIMEOUT:
                return fail("the process did not end in time");
            default:
                return fail(win::describe("WaitForSingleObject", GetLastError()));
        }
        DWORD code = 0;
        if (!GetExitCodeProcess(process_.get(), &code))
            return fail(win::describe("GetExitCodeProcess", GetLastError()));
        return static_cast<int>(code);
    }

  private:
    UniqueHandle process_;
    DWORD pid_;
    std::unique_ptr<std::function<void()>> on_end_;
    HANDLE end_wait_ = nullptr;
};

bool has_folder_part(std::wstring_view program) {
    return program.find_first_of(L"\\/:") != std::wstring_view::npos;
}

bool is_absolute_folder(std::wstring_view folder) {
    if (folder.size() >= 3 && folder[1] == L':' && (folder[2] == L'\\' || folder[2] == L'/'))
        return true;
    return folder.starts_with(L"\\\\");
}

bool is_file(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring folder_of(std::wstring path) {
    std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

std::wstring own_folder() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return {};
        if (n < buffer.size()) return folder_of(buffer.substr(0, n));
        if (buffer.size() >= 65536) return {};
        buffer.resize(buffer.size() * 2);
    }
}

std::wstring system_folder(UINT (*WINAPI query)(LPWSTR, UINT)) {
    wchar_t buffer[MAX_PATH + 1];
    UINT n = query(buffer, MAX_PATH + 1);
    return n == 0 || n > MAX_PATH ? std::wstring() : std::wstring(buffer, n);
}

std::wstring path_variable() {
    DWORD n = GetEnvironmentVariableW(L"PATH", nullptr, 0);
    if (n == 0) return {};
    std::wstring value(n, L'\0');
    n = GetEnvironmentVariableW(L"PATH", value.data(), n);
    value.resize(n < value.size() ? n : 0);
    return value;
}

// A bare name is looked for the way the system looks for a program, minus
// the current folder, where anyone who can place a file in it (a download
// folder, say) would choose what runs: the shell's own folder, the system
// folders, then the absolute folders of PATH.
std::optional<std::wstring> find_program(const std::wstring& name) {
    std::wstring file = name;
    if (file.find(L'.') == std::wstring::npos) file += L".exe";
    std::vector<std::wstring> folders{own_folder(), system_folder(GetSystemDirectoryW)};
    const std::wstring windows = system_folder(GetWindowsDirectoryW);
    if (!windows.empty()) {
        folders.push_back(windows + L"\\System");
        folders.push_back(windows);
    }
    const std::wstring path_value = path_variable();
    std::wstring_view path = path_value;
    while (!path.empty()) {
        std::size_t end = path.find(L';');
        std::wstring folder(path.substr(0, end));
        path = end == std::wstring_view::npos ? std::wstring_view() : path.substr(end + 1);
        std::erase(folder, L'"');
        if (is_absolute_folder(folder)) folders.push_back(folder);
    }
    for (std::wstring& folder : folders) {
        if (folder.empty()) continue;
        if (folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
        if (is_file(folder + file)) return folder + file;
    }
    return std::nullopt;
}

std::wstring_view variable_name(std::wstring_view entry) {
    // A leading '=' belongs to the name ("=C:=C:\work").
    return entry.substr(0, entry.find(L'=', 1));
}

// "NAME=value\0...\0\0", sorted by name without regard to case in code
// point order, as the system keeps its own block.
std::wstring environment_block(const std::vector<std::string>& environment) {
    std::vector<std::wstring> entries;
    entries.reserve(environment.size());
    for (const std::string& entry : environment) {
        std::wstring wide = win::to_wide(entry);
        // A NUL would end the entry early and shift the rest of the block.
        if (!wide.empty() && wide.find(L'\0') == std::wstring::npos) entries.push_back(std::move(wide));
    }
    std::stable_sort(entries.begin(), entries.end(), [](const std::wstring& a, const std::wstring& b) {
        std::wstring_view x = variable_name(a), y = variable_name(b);
        return CompareStringOrdinal(x.data(), static_cast<int>(x.size()), y.data(),
                                    static_cast<int>(y.size()), TRUE) == CSTR_LESS_THAN;
    });
    std::wstring block;
    for (const std::wstring& entry : entries) {
        block += entry;
        block += L'\0';
    }
    if (entries.empty()) block += L'\0';
    block += L'\0';
    return block;
}

class AttributeList {
  public:
    explicit AttributeList(DWORD count) {
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, count, 0, &size);
        storage_.resize(size);
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
        if (InitializeProcThreadAttributeList(list, count, 0, &size)) list_ = list;
    }
    ~AttributeList() {
        if (list_) DeleteProcThreadAttributeList(list_);
    }
    AttributeList(const AttributeList&) = delete;
    AttributeList& operator=(const AttributeList&) = delete;
    LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

  private:
    std::vector<unsigned char> storage_;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

// An inheritable copy of one of the shell's standard handles, or nothing
// when the shell has none (a program started from the desktop).
UniqueHandle inheritable_copy(DWORD which) {
    HANDLE own = GetStdHandle(which);
    if (!own || own == INVALID_HANDLE_VALUE) return {};
    HANDLE copy = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &copy, 0, TRUE,
                         DUPLICATE_SAME_ACCESS))
        return {};
    return UniqueHandle(copy);
}

// Ends the engine when the last handle to it closes, which the system does
// when the shell ends in any way. Processes that the engine starts stay
// outside it, so they live on as they would without a job.
UniqueHandle make_engine_job() {
    UniqueHandle job(CreateJobObjectW(nullptr, nullptr));
    if (!job) return {};
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags =
        JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_SILENT_BREAKAWAY_OK;
    if (!SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits,
                                 sizeof limits))
        return {};
    return job;
}

// Reads the process's output until every writer has closed it. Detached: it
// ends with the stream, or with the shell.
void read_output(UniqueHandle pipe, OutputSink sink) {
    std::thread([pipe = std::move(pipe), sink = std::move(sink)] {
        char buffer[64 * 1024];
        DWORD n = 0;
        while (ReadFile(pipe.get(), buffer, sizeof buffer, &n, nullptr) && n > 0)
            sink(std::string_view(buffer, n));
        sink({});
    }).detach();
}

class WinSpawner final : public ProcessSpawner {
  public:
    Result<std::unique_ptr<Process>> spawn(const std::string& program,
                                           const std::vector<std::string>& environment,
                                           OutputSink output_sink) override {
        std::wstring application = win::to_wide(program);
        if (application.empty()) return fail(win::describe("CreateProcessW", ERROR_FILE_NOT_FOUND));
        if (!has_folder_part(application)) {
            auto found = find_program(application);
            if (!found) return fail(win::describe(program, ERROR_FILE_NOT_FOUND));
            application = std::move(*found);
        }
        // The program path as the only word of the command line, so the
        // engine's argument list holds its own path and nothing else.
        std::wstring command_line = L"\"" + application + L"\"";
        std::wstring block = environment_block(environment);

        UniqueHandle input = inheritable_copy(STD_INPUT_HANDLE);
        UniqueHandle output, error, output_reader;
        if (output_sink) {
            // Output and error share one pipe; only its writing end is
            // inheritable.
            SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
            HANDLE reader = nullptr, writer = nullptr;
            if (!CreatePipe(&reader, &writer, &inherit, 0))
                return fail(win::describe("CreatePipe", GetLastError()));
            output_reader = UniqueHandle(reader);
            output = UniqueHandle(writer);
            if (!SetHandleInformation(reader, HANDLE_FLAG_INHERIT, 0))
                return fail(win::describe("SetHandleInformation", GetLastError()));
        } else {
            output = inheritable_copy(STD_OUTPUT_HANDLE);
            error = inheritable_copy(STD_ERROR_HANDLE);
        }
        std::vector<HANDLE> inherited;
        for (const UniqueHandle* h : {&input, &output, &error})
            if (*h) inherited.push_back(h->get());

        STARTUPINFOEXW start{};
        start.StartupInfo.cb = sizeof start;
        start.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        start.StartupInfo.hStdInput = input.get();
        start.StartupInfo.hStdOutput = output.get();
        start.StartupInfo.hStdError = output_sink ? output.get() : error.get();
        DWORD flags = CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED;

        // Only the listed handles are inherited, not every inheritable handle
        // that some other part of the shell happens to hold.
        AttributeList attributes(1);
        if (!inherited.empty()) {
            if (!attributes.get() ||
                !UpdateProcThreadAttribute(attributes.get(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                           inherited.data(), inherited.size() * sizeof(HANDLE),
                                           nullptr, nullptr))
                return fail(win::describe("UpdateProcThreadAttribute", GetLastError()));
            start.lpAttributeList = attributes.get();
            start.StartupInfo.cb = sizeof(STARTUPINFOEXW);
            flags |= EXTENDED_STARTUPINFO_PRESENT;
        }

        prepare_ctrl_c();
        UniqueHandle job = make_engine_job();
        PROCESS_INFORMATION created{};
        // No working folder: the engine starts in the shell's current folder.
        if (!CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr,
                            inherited.empty() ? FALSE : TRUE, flags, block.data(), nullptr,
                            &start.StartupInfo, &created))
            return fail(win::describe(program, GetLastError()));
        UniqueHandle process(created.hProcess);
        UniqueHandle thread(created.hThread);

        // Still suspended, so nothing the engine starts can escape the job
        // before it is in place. Without a job the engine still runs; it
        // only loses the tie to the shell's life.
        if (job && AssignProcessToJobObject(job.get(), process.get())) {
            // Kept open on purpose until this process ends: the system then
            // closes it, and the job ends the engine.
            job.release();
        }
        if (ResumeThread(thread.get()) == static_cast<DWORD>(-1)) {
            DWORD err = GetLastError();
            TerminateProcess(process.get(), 1);
            return fail(win::describe("ResumeThread", err));
        }
        if (output_sink) {
            // The child holds its own copy now; ours would keep the pipe open
            // after the engine ends.
            output.reset();
            read_output(std::move(output_reader), std::move(output_sink));
        }
        return std::make_unique<WinProcess>(std::move(process), created.dwProcessId);
    }
};

}  // namespace

ProcessSpawner& system_process_spawner() {
    static WinSpawner spawner;
    return spawner;
}

}  // namespace tamri
