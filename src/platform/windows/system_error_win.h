// The system's own text for a Win32 error code, as users see it elsewhere.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "platform/windows/wide_text_win.h"

namespace tamri::win {

// The whole text, in the user's language, without its line break; the
// number itself when the system has no text for it.
inline std::string system_message(DWORD code) {
    wchar_t* buffer = nullptr;
    DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text;
    if (length && buffer) text = from_wide(std::wstring_view(buffer, length));
    if (buffer) LocalFree(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    if (text.empty()) text = "system error " + std::to_string(code);
    return text;
}

// The text to follow other words ("what: text"): without its full stop.
inline std::string system_error_text(DWORD code) {
    std::string text = system_message(code);
    while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
    if (text.empty()) text = "system error " + std::to_string(code);
    return text;
}

// "what: the system's text"
inline std::string describe(std::string_view what, DWORD code) {
    return std::string(what) + ": " + system_error_text(code);
}

}  // namespace tamri::win
