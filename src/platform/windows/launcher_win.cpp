/*
 * Starts a program through the Windows shell and returns the shell's numeric answer, which callers
 * can turn into system text afterwards.
 */
#include "platform/launcher.h"

#include <windows.h>
#include <shellapi.h>

#include "platform/windows/com_scope_win.h"
#include "platform/windows/system_error_win.h"
#include "platform/windows/wide_text_win.h"

namespace tamri {
namespace {

class ShellLauncher final : public Launcher {
  public:
    // A refused launch is still a successful Result: above 32 means started, while a missing file
    // comes back as the value 2.
    Result<std::intptr_t> open(const std::string& program, const std::string& parameters) override {
        // Shell extensions that ShellExecuteW may call need COM, so this scope must outlast the
        // call.
        win::ComScope com;
        const std::wstring file = win::to_wide(program);
        const std::wstring params = win::to_wide(parameters);
        HINSTANCE result = ShellExecuteW(nullptr, L"open", file.c_str(),
                                         params.empty() ? nullptr : params.c_str(), nullptr, SW_SHOW);
        // The raw code: the caller's table says what it means.
        return reinterpret_cast<std::intptr_t>(result);
    }
    std::string error_text(std::intptr_t code) override {
        return win::system_message(static_cast<DWORD>(code));
    }
};

}  // namespace

Launcher& system_launcher() {
    // Built on the first call, then shared by later ones.
    static ShellLauncher launcher;
    return launcher;
}

}  // namespace tamri
