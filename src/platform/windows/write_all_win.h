// Writing a whole run of bytes to a file handle: WriteFile takes at most a
// DWORD's worth at once and may write less than asked.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstddef>

#include "base/result.h"
#include "platform/windows/system_error_win.h"

namespace tamri::win {

inline Result<void> write_all(HANDLE file, const void* data, std::size_t size) {
    constexpr std::size_t kMaxPiece = 1u << 30;
    const auto* at = static_cast<const char*>(data);
    while (size > 0) {
        DWORD want = static_cast<DWORD>(std::min(size, kMaxPiece));
        DWORD written = 0;
        if (!WriteFile(file, at, want, &written, nullptr))
            return fail(system_error_text(GetLastError()));
        if (written == 0) return fail(system_error_text(ERROR_WRITE_FAULT));
        at += written;
        size -= written;
    }
    return {};
}

}  // namespace tamri::win
