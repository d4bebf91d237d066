// What the Wine end-to-end tests ask of the Windows side about processes,
// answered as Windows itself sees them:
//   process_probe count <image>      how many processes run <image>
//   process_probe exit-code <image>  waits for the one process running
//                                    <image> to end and prints its exit code
//   process_probe foreground         the foreground window: its process's
//                                    image and its window class
//   process_probe take-foreground    shows a window of its own in the
//                                    foreground, says "taken", and keeps it
//                                    until it is ended
//   process_probe setting-changed <area>
//                                    tells every top-level window that a
//                                    system setting changed, as Windows
//                                    does when the user changes one
//   process_probe hold <file>...     opens the files as many viewers do (no
//                                    delete sharing, so they cannot be moved),
//                                    prints "holding" and waits until ended
//   process_probe frame <class>      the top-level window of that class: its
//                                    rectangle, whether it has a caption and
//                                    a sizing frame, is maximised and shown,
//                                    its normal rectangle (placement) and the
//                                    rectangle of its monitor
//   process_probe close <class>      asks that window to close, as its close
//                                    button does
// (<image> is a file name such as tamri-engine.exe, in any letter case.)
#include <windows.h>

#include <tlhelp32.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

std::vector<DWORD> processes_of(const wchar_t* image) {
    std::vector<DWORD> found;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return found;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry)) {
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

std::wstring image_of(DWORD process_id) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id);
    if (!process) return L"?";
    wchar_t path[MAX_PATH];
    DWORD size = MAX_PATH;
    const bool named = QueryFullProcessImageNameW(process, 0, path, &size);
    CloseHandle(process);
    if (!named) return L"?";
    const wchar_t* name = std::wcsrchr(path, L'\\');
    return name ? name + 1 : path;
}

int print_foreground() {
    HWND window = GetForegroundWindow();
    if (!window) {
        std::printf("none\n");
        return 0;
    }
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    wchar_t window_class[64] = L"";
    GetClassNameW(window, window_class, 64);
    std::printf("%ls %ls\n", image_of(owner).c_str(), window_class);
    return 0;
}

int take_foreground() {
    HWND window = CreateWindowExW(0, L"STATIC", L"probe", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                  200, 100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!window || !SetForegroundWindow(window)) {
        std::printf("error: no foreground\n");
        return 2;
    }
    std::printf("taken\n");
    std::fflush(stdout);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    return 0;
}

int hold(int count, wchar_t** files) {
    for (int i = 0; i < count; ++i) {
        HANDLE file = CreateFileW(files[i], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            std::printf("error: cannot open %ls (%lu)\n", files[i], GetLastError());
            return 2;
        }
    }
    std::printf("holding\n");
    std::fflush(stdout);
    Sleep(INFINITE);
    return 0;
}

int print_frame(const wchar_t* window_class) {
    HWND window = FindWindowW(window_class, nullptr);
    if (!window) {
        std::printf("none\n");
        return 0;
    }
    RECT r{};
    GetWindowRect(window, &r);
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    GetWindowPlacement(window, &placement);
    const RECT& n = placement.rcNormalPosition;
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& m = monitor.rcMonitor;
    std::printf(
        "%ld %ld %ld %ld caption=%d frame=%d maximized=%d visible=%d normal %ld %ld %ld %ld "
        "monitor %ld %ld %ld %ld\n",
        r.left, r.top, r.right, r.bottom, (style & WS_CAPTION) == WS_CAPTION ? 1 : 0,
        (style & WS_THICKFRAME) ? 1 : 0, IsZoomed(window) ? 1 : 0, IsWindowVisible(window) ? 1 : 0,
        n.left, n.top, n.right, n.bottom, m.left, m.top, m.right, m.bottom);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 3 && std::wcscmp(argv[1], L"count") == 0) {
        std::printf("%zu\n", processes_of(argv[2]).size());
        return 0;
    }
    if (argc == 3 && std::wcscmp(argv[1], L"exit-code") == 0) return exit_code_of(argv[2]);
    if (argc == 2 && std::wcscmp(argv[1], L"foreground") == 0) return print_foreground();
    if (argc == 2 && std::wcscmp(argv[1], L"take-foreground") == 0) return take_foreground();
    if (argc == 3 && std::wcscmp(argv[1], L"setting-changed") == 0) {
        SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(argv[2]),
                            SMTO_ABORTIFHUNG, 5000, nullptr);
        return 0;
    }
    if (argc >= 3 && std::wcscmp(argv[1], L"hold") == 0) return hold(argc - 2, argv + 2);
    if (argc == 3 && std::wcscmp(argv[1], L"frame") == 0) return print_frame(argv[2]);
    if (argc == 3 && std::wcscmp(argv[1], L"close") == 0) {
        HWND window = FindWindowW(argv[2], nullptr);
        return window && PostMessageW(window, WM_CLOSE, 0, 0) ? 0 : 2;
    }
    std::fprintf(stderr,
                 "usage: process_probe count|exit-code <image> | foreground | take-foreground |"
                 " setting-changed <area> | hold <file>... | frame|close <class>\n");
    return 2;
}
