#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "platform/process_info.h"
#include "platform/windows/wide_text_win.h"

namespace tamri {

std::vector<std::string> command_line_arguments(int, char**) {
    std::vector<std::string> out;
    int count = 0;
    // The split follows the rules the C runtime applies to argv.
    LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!words) return out;
    out.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) out.push_back(win::from_wide(words[i]));
    LocalFree(words);
    return out;
}

}  // namespace tamri
