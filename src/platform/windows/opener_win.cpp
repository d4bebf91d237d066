#include "platform/opener.h"

#include <windows.h>
#include <shellapi.h>

#include "platform/windows/com_scope_win.h"
#include "platform/windows/system_error_win.h"
#include "platform/windows/ui_thread_win.h"
#include "platform/windows/wide_text_win.h"

namespace tamri {
namespace {

Result<void> open_now(const std::string& url) {
    win::ComScope com;
    const std::wstring address = win::to_wide(url);
    auto code = reinterpret_cast<std::intptr_t>(
        ShellExecuteW(nullptr, L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (code > 32) return {};
    if (code == 0) return fail("the system is out of memory or resources");
    // The low codes are the system's own error numbers; those of the shell's
    // own have a system number of the same meaning.
    DWORD error = static_cast<DWORD>(code);
    if (code == SE_ERR_NOASSOC || code == SE_ERR_ASSOCINCOMPLETE) error = ERROR_NO_ASSOCIATION;
    if (code == SE_ERR_SHARE) error = ERROR_SHARING_VIOLATION;
    if (code == SE_ERR_DLLNOTFOUND) error = ERROR_DLL_NOT_FOUND;
    return fail(win::describe("could not open " + url, error));
}

// The user's default program for the address's scheme (browser, mail).
class ShellOpener final : public Opener {
  public:
    // Asked from inside the web view's navigation callbacks, where the
    // system's own dialogs (its app chooser, when no program takes the
    // scheme) are modal UI the web view does not support: the address is
    // handed over from the UI thread's own loop instead, and what comes of it
    // is not waited for.
    Result<void> open_url(const std::string& url) override {
        win::post_to_ui([url] { ignore(open_now(url)); });
        return {};
    }
};

}  // namespace

std::unique_ptr<Opener> make_system_opener() {
    return std::make_unique<ShellOpener>();
}

}  // namespace tamri
