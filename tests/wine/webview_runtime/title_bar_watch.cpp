// The program's dark title bar, seen from inside its process: it looks
// DwmSetWindowAttribute up when it runs, so the stand-in answers its
// GetProcAddress for that name with a recorder that passes every call on.
#include <windows.h>

#include <cstring>
#include <string>

#include "standin.h"

namespace standin {
namespace {

using GetProcAddressFunction = FARPROC(WINAPI*)(HMODULE, LPCSTR);
using SetWindowAttributeFunction = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);
GetProcAddressFunction g_get_proc_address = nullptr;
SetWindowAttributeFunction g_set_window_attribute = nullptr;

HRESULT WINAPI watched_set_window_attribute(HWND window, DWORD attribute, LPCVOID value,
                                            DWORD size) {
    std::string text = "DwmSetWindowAttribute " + std::to_string(attribute);
    if (value && size == sizeof(BOOL)) text += " " + std::to_string(*static_cast<const BOOL*>(value));
    record(text);
    return g_set_window_attribute(window, attribute, value, size);
}

FARPROC WINAPI watched_get_proc_address(HMODULE module, LPCSTR name) {
    FARPROC found = g_get_proc_address(module, name);
    // Names only: an ordinal is a small number in place of the pointer.
    if (!found || reinterpret_cast<ULONG_PTR>(name) <= 0xFFFF ||
        std::strcmp(name, "DwmSetWindowAttribute") != 0)
        return found;
    // Through void*: function pointer types of other signatures.
    g_set_window_attribute =
        reinterpret_cast<SetWindowAttributeFunction>(reinterpret_cast<void*>(found));
    return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&watched_set_window_attribute));
}

}  // namespace

void watch_the_title_bar() {
    static bool watching = false;
    if (watching) return;
    watching = true;
    HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
    g_get_proc_address = reinterpret_cast<GetProcAddressFunction>(
        reinterpret_cast<void*>(GetProcAddress(kernel32, "GetProcAddress")));
    if (replace_import("kernel32.dll", reinterpret_cast<void*>(g_get_proc_address),
                       reinterpret_cast<void*>(&watched_get_proc_address)))
        record("watching the program's GetProcAddress");
}

}  // namespace standin
