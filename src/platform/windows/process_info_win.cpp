#include "platform/process_info.h"

#include <windows.h>
#include <shlobj.h>

#include "base/utf16.h"
#include "platform/windows/wide_text_win.h"

namespace tamri {

std::optional<std::string> executable_path() {
    // The call truncates silently when the buffer is short, so grow it until
    // the answer fits; a path is at most 32767 units long.
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return std::nullopt;
        if (n < buffer.size()) {
            buffer.resize(n);
            return win::from_wide(buffer);
        }
        if (buffer.size() >= 65536) return std::nullopt;
        buffer.resize(buffer.size() * 2);
    }
}

std::optional<std::string> environment_variable(std::string_view name) {
    if (name.empty()) return std::nullopt;
    const std::wstring wide_name = win::to_wide(name);
    std::wstring buffer(256, L'\0');
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        DWORD n = GetEnvironmentVariableW(wide_name.c_str(), buffer.data(),
                                          static_cast<DWORD>(buffer.size()));
        if (n == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::string();
        }
        if (n < buffer.size()) {
            buffer.resize(n);
            // Kept detectably broken: a value that is not valid UTF-16 must
            // not pass for a good one (TAMRI_ENGINE is then ignored).
            return utf16_to_utf8_keeping_invalid(
                std::u16string_view(reinterpret_cast<const char16_t*>(buffer.data()), buffer.size()));
        }
        buffer.resize(n);  // n counts the terminating NUL here
    }
}

std::vector<std::string> environment_entries() {
    std::vector<std::string> out;
    wchar_t* block = GetEnvironmentStringsW();
    if (!block) return out;
    for (const wchar_t* entry = block; *entry;) {
        std::wstring_view text(entry);
        out.push_back(win::from_wide(text));
        entry += text.size() + 1;
    }
    FreeEnvironmentStringsW(block);
    return out;
}

long current_process_id() {
    return static_cast<long>(GetCurrentProcessId());
}

std::optional<std::string> os_version() {
    // GetVersionEx answers with the version in the program's manifest, not
    // the system's; the kernel's own call tells the truth.
    using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (!ntdll) return std::nullopt;
    auto rtl_get_version =
        reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
    if (!rtl_get_version) return std::nullopt;
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (rtl_get_version(&info) != 0) return std::nullopt;
    return "Windows " + std::to_string(info.dwMajorVersion) + "." +
           std::to_string(info.dwMinorVersion) + "." + std::to_string(info.dwBuildNumber);
}

namespace {

// A known folder with a final backslash, asked of the shell rather than read
// from its variable, which any parent process can change. It need not exist
// yet: the first start creates what goes in it.
std::optional<std::string> known_folder(REFKNOWNFOLDERID which) {
    wchar_t* folder = nullptr;
    HRESULT hr = SHGetKnownFolderPath(which, KF_FLAG_DONT_VERIFY, nullptr, &folder);
    std::optional<std::string> out;
    if (SUCCEEDED(hr) && folder && *folder) {
        std::wstring path(folder);
        if (path.back() != L'\\') path += L'\\';
        out = win::from_wide(path);
    }
    CoTaskMemFree(folder);
    return out;
}

}  // namespace

std::optional<std::string> application_data_dir(std::string_view identifier) {
    // The roaming folder that %APPDATA% names.
    auto folder = known_folder(FOLDERID_RoamingAppData);
    if (!folder) return std::nullopt;
    return *folder + std::string(identifier);
}

std::optional<std::string> application_log_dir(std::string_view) {
    // The local (not roaming) folder: logs belong to this machine.
    auto folder = known_folder(FOLDERID_LocalAppData);
    if (!folder) return std::nullopt;
    return *folder + "Tamri\\logs";
}

}  // namespace tamri
