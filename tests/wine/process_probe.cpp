// What the Wine end-to-end tests ask of the Windows side about processes,
// answered as Windows itself sees them:
//   process_probe count <image>      how many processes run <image>
//   process_probe exit-code <image>  waits for the one process running
//                                    <image> to end and prints its exit code
//   process_probe setting-changed <area>
//                                    tells every top-level window that a
//                                    system setting changed, as Windows
//                                    does when the user changes one
// (<image> is a file name such as tamri-engine.exe, in any letter case.)
#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cwchar>
#include <vector>

namespace {

std::vector<DWORD> processes_of(const wchar_t* image) {
    std::vector<DWORD> found;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return found;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (_wcsicmp(entry.szExeFile, image) == 0) found.push_back(entry.th32ProcessID);
    }
    CloseHandle(snapshot);
    return found;
}

int exit_code_of(const wchar_t* image) {
    std::vector<DWORD> ids = processes_of(image);
    if (ids.size() != 1) {
        std::printf("error: %zu processes\n", ids.size());
        return 2;
    }
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, ids[0]);
    if (!process) {
        std::printf("error: cannot open process %lu\n", ids[0]);
        return 2;
    }
    // The caller may now make the process end.
    std::printf("watching %lu\n", ids[0]);
    std::fflush(stdout);
    WaitForSingleObject(process, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    CloseHandle(process);
    std::printf("%lu\n", code);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 3 && std::wcscmp(argv[1], L"count") == 0) {
        std::printf("%zu\n", processes_of(argv[2]).size());
        return 0;
    }
    if (argc == 3 && std::wcscmp(argv[1], L"exit-code") == 0) return exit_code_of(argv[2]);
    if (argc == 3 && std::wcscmp(argv[1], L"setting-changed") == 0) {
        SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(argv[2]),
                            SMTO_ABORTIFHUNG, 5000, nullptr);
        return 0;
    }
    std::fprintf(stderr, "usage: process_probe count|exit-code <image>, setting-changed <area>\n");
    return 2;
}
