// Stands in for the engine: writes down what it was given (environment,
// command line, folder, standard handles, parent) to the file that
// TAMRI_TEST_RECORD names, says hello on its standard output, starts a
// child of its own when TAMRI_TEST_CHILD_RECORD names a file for that child,
// and then waits to be ended. It ends by itself after two minutes, so a
// failed test leaves nothing running for long.
#include <windows.h>
#include <tlhelp32.h>

#include <string>

#include "platform/windows/wide_text_win.h"

namespace {

using tamri::win::from_wide;

std::wstring variable(const wchar_t* name) {
    DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
    if (n == 0) return {};
    std::wstring value(n, L'\0');
    n = GetEnvironmentVariableW(name, value.data(), n);
    value.resize(n);
    return value;
}

DWORD parent_pid() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    DWORD parent = 0;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ProcessID == GetCurrentProcessId()) parent = entry.th32ParentProcessID;
    }
    CloseHandle(snapshot);
    return parent;
}

std::string handle_kind(DWORD which) {
    HANDLE h = GetStdHandle(which);
    if (!h || h == INVALID_HANDLE_VALUE) return "none";
    switch (GetFileType(h)) {
        case FILE_TYPE_PIPE:
            return "pipe";
        case FILE_TYPE_DISK:
            return "file";
        case FILE_TYPE_CHAR:
            return "char";
        default:
            return "unknown";
    }
}

// A child that is a plain process of ours, as the engine's own helpers are.
DWORD start_child(const std::wstring& record) {
    wchar_t self[MAX_PATH * 4];
    DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
    if (n == 0) return 0;
    SetEnvironmentVariableW(L"TAMRI_TEST_RECORD", record.c_str());
    SetEnvironmentVariableW(L"TAMRI_TEST_CHILD_RECORD", nullptr);
    std::wstring command = L"\"" + std::wstring(self, n) + L"\"";
    STARTUPINFOW start{};
    start.cb = sizeof start;
    PROCESS_INFORMATION created{};
    if (!CreateProcessW(self, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &start, &created))
        return 0;
    CloseHandle(created.hThread);
    CloseHandle(created.hProcess);
    return created.dwProcessId;
}

}  // namespace

int main() {
    const std::wstring record = variable(L"TAMRI_TEST_RECORD");
    const std::wstring child_record = variable(L"TAMRI_TEST_CHILD_RECORD");
    if (record.empty()) return 2;

    std::string text = "pid=" + std::to_string(GetCurrentProcessId()) + "\n";
    text += "parent=" + std::to_string(parent_pid()) + "\n";
    text += "command=" + from_wide(GetCommandLineW()) + "\n";
    wchar_t folder[MAX_PATH * 4];
    DWORD n = GetCurrentDirectoryW(MAX_PATH * 4, folder);
    text += "folder=" + from_wide(std::wstring_view(folder, n)) + "\n";
    text += "stdin=" + handle_kind(STD_INPUT_HANDLE) + "\n";
    text += "stdout=" + handle_kind(STD_OUTPUT_HANDLE) + "\n";
    text += "stderr=" + handle_kind(STD_ERROR_HANDLE) + "\n";
    if (wchar_t* block = GetEnvironmentStringsW()) {
        for (const wchar_t* e = block; *e; e += wcslen(e) + 1) text += "env=" + from_wide(e) + "\n";
        FreeEnvironmentStringsW(block);
    }
    if (!child_record.empty()) text += "child=" + std::to_string(start_child(child_record)) + "\n";
    text += "ready\n";

    const char hello[] = "engine says hello\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), hello, sizeof hello - 1, &written, nullptr);

    // Written aside and moved in place, so a reader never sees half of it.
    const std::wstring part = record + L".part";
    HANDLE file = CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 3;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
    if (!MoveFileExW(part.c_str(), record.c_str(), MOVEFILE_REPLACE_EXISTING)) return 4;

    Sleep(120000);
    return 0;
}
