#include "platform/temp_folder.h"

#include <windows.h>

#include <string>

#include "platform/windows/system_error_win.h"

namespace tamri {

Result<std::filesystem::path> user_temp_folder() {
    // Kept wide all the way: a user folder with letters outside the ANSI
    // code page must survive.
    std::wstring buffer(MAX_PATH + 1, L'\0');
    for (;;) {
        DWORD n = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
        if (n == 0) return fail(win::describe("GetTempPathW", GetLastError()));
        if (n < buffer.size()) {
            buffer.resize(n);
            return std::filesystem::path(buffer);
        }
        buffer.resize(n);  // n counts the terminating NUL here
    }
}

}  // namespace tamri
