// The program's calls of the system opener, seen from inside its process:
// the stand-in takes the place of ShellExecuteW in the program's import
// table and passes every call on. An address opened from inside one of the
// web view's event handlers runs the opener while the runtime waits for
// that handler to return.
#include <windows.h>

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
    if (replace_import("shell32.dll", reinterpret_cast<void*>(g_shell_execute),
                       reinterpret_cast<void*>(&watched_shell_execute)))
        record("watching the program's ShellExecuteW");
}

}  // namespace standin
