#include "platform/opener.h"

#include <windows.h>
#include <shellapi.h>

#include "platform/windows/com_scope_win.h"
#include "platform/windows/system_error_win.h"
#include "platform/windows/wide_text_win.h"

namespace tamri {
namespace {

// The user's default program for the address's scheme (browser, mail).
class ShellOpener final : public Opener {
  public:
    Result<void> open_url(const std::string& url) override {
        win::ComScope com;
        const std::wstring address = win::to_wide(url);
        auto code = reinterpret_cast<std::intptr_t>(
            ShellExecuteW(nullptr, L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
        if (code > 32) return {};
        if (code == SE_ERR_NOASSOC || code == SE_ERR_ASSOCINCOMPLETE)
            return fail("no program is set up to open " + url);
        if (code == 0) return fail("the system is out of memory or resources");
        // The low codes are the system's own error numbers.
        return fail("could not open " + url + ": " + win::system_error_text(static_cast<DWORD>(code)));
    }
};

}  // namespace

std::unique_ptr<Opener> make_system_opener() {
    return std::make_unique<ShellOpener>();
}

}  // namespace tamri
