#include "platform/windows/window_theme_win.h"

#include <cwchar>

#include "platform/windows/system_function_win.h"

namespace tamri::win {
namespace {

// Named in dwmapi.h only from Windows 11's SDK on; Windows 10 before 20H1
// knew the same switch under the number before it.
constexpr DWORD kUseImmersiveDarkMode = 20;
constexpr DWORD kUseImmersiveDarkModeBefore20H1 = 19;

using SetWindowAttribute = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);

}  // namespace

bool apps_use_dark_mode() {
    DWORD light = 1;
    DWORD size = sizeof light;
    // Missing (Windows before the setting, or never changed): light.
    if (RegGetValueW(HKEY_CURRENT_USER,
                     L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                     L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light,
                     &size) != ERROR_SUCCESS)
        return false;
    return light == 0;
}

void use_app_mode_title_bar(HWND window) {
    // Looked up, not imported: the program starts on systems whose
    // dwmapi lacks nothing it needs, and loads it only for this.
    static const auto set = find_function<SetWindowAttribute>(
        LoadLibraryExW(L"dwmapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32),
        "DwmSetWindowAttribute");
    if (!set) return;
    const BOOL dark = apps_use_dark_mode() ? TRUE : FALSE;
    if (FAILED(set(window, kUseImmersiveDarkMode, &dark, sizeof dark)))
        set(window, kUseImmersiveDarkModeBefore20H1, &dark, sizeof dark);
}

bool is_app_mode_change(UINT message, LPARAM lparam) {
    return message == WM_SETTINGCHANGE && lparam &&
           std::wcscmp(reinterpret_cast<const wchar_t*>(lparam), L"ImmersiveColorSet") == 0;
}

}  // namespace tamri::win
