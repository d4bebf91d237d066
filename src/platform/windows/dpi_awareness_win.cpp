#include "platform/windows/dpi_awareness_win.h"

#include <windows.h>

#include "platform/windows/system_function_win.h"

namespace tamri::win {

void use_per_monitor_dpi_awareness() {
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    // Windows 10 1703 and later.
    using SetContext = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
    if (auto set_context = find_function<SetContext>(user32, "SetProcessDpiAwarenessContext")) {
        if (set_context(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2)) return;
        // Already set for this process (it can be set once): keep it.
        if (GetLastError() == ERROR_ACCESS_DENIED) return;
        if (set_context(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE)) return;
    }
    // Windows 8.1: per-monitor v1.
    if (HMODULE shcore = LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {
        using SetAwareness = HRESULT(WINAPI*)(int);
        constexpr int kPerMonitorAware = 2;  // PROCESS_PER_MONITOR_DPI_AWARE
        auto set_awareness = find_function<SetAwareness>(shcore, "SetProcessDpiAwareness");
        // shcore stays loaded: the setting belongs to the process.
        if (set_awareness && SUCCEEDED(set_awareness(kPerMonitorAware))) return;
    }
    // Older systems: the system's DPI, at least not stretched on the primary display.
    using SetAware = BOOL(WINAPI*)();
    if (auto set_aware = find_function<SetAware>(user32, "SetProcessDPIAware")) set_aware();
}

}  // namespace tamri::win
