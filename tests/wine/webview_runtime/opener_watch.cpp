// The program's calls of the system opener, seen from inside its process:
// the stand-in takes the place of ShellExecuteW in the program's import
// table and passes every call on. An address opened from inside one of the
// web view's event handlers runs the opener while the runtime waits for
// that handler to return.
#include <windows.h>

#include <cstring>

#include "standin.h"

namespace standin {
namespace {

using ShellExecuteFunction = HINSTANCE(WINAPI*)(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT);
ShellExecuteFunction g_shell_execute = nullptr;

HINSTANCE WINAPI watched_shell_execute(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters,
                                       LPCWSTR folder, INT show) {
    record("ShellExecuteW " + narrow(file ? file : L"") +
           (handler_depth() > 0 ? " inside an event handler" : " outside the event handlers"));
    return g_shell_execute(owner, verb, file, parameters, folder, show);
}

}  // namespace

void watch_the_opener() {
    static bool watching = false;
    if (watching) return;
    watching = true;
    HMODULE shell32 = GetModuleHandleW(L"shell32.dll");
    if (!shell32) return;
    g_shell_execute = reinterpret_cast<ShellExecuteFunction>(
        reinterpret_cast<void*>(GetProcAddress(shell32, "ShellExecuteW")));
    if (!g_shell_execute) return;
    auto* base = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!imports.VirtualAddress) return;
    for (auto* dll = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         dll->Name; ++dll) {
        if (_stricmp(reinterpret_cast<const char*>(base + dll->Name), "shell32.dll") != 0) continue;
        for (auto* slot = reinterpret_cast<IMAGE_THUNK_DATA*>(base + dll->FirstThunk);
             slot->u1.Function; ++slot) {
            if (slot->u1.Function != reinterpret_cast<ULONG_PTR>(g_shell_execute)) continue;
            DWORD was = 0;
            VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, PAGE_READWRITE, &was);
            slot->u1.Function = reinterpret_cast<ULONG_PTR>(&watched_shell_execute);
            VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, was, &was);
            record("watching the program's ShellExecuteW");
        }
    }
}

}  // namespace standin
