// Another program of the session that meddles with the running instance's
// hand-off window, named by the identifier in its first argument, as any
// program may with any top-level window: renames it and asks it to close.
// Exit code: 0 done, 1 no such window, 4 no identifier given.
// windows.h first: shellapi.h needs its types.
#include <windows.h>

#include <shellapi.h>

#include <string>

int main() {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (count < 2) return 4;
    const std::wstring id = wide[1];
    LocalFree(wide);
    HWND window = FindWindowW((id + L"-sic").c_str(), (id + L"-siw").c_str());
    if (!window) return 1;
    SetWindowTextW(window, L"renamed by another program");
    DWORD_PTR answer = 0;
    SendMessageTimeoutW(window, WM_CLOSE, 0, 0, SMTO_NORMAL, 5000, &answer);
    SendMessageTimeoutW(window, WM_SYSCOMMAND, SC_CLOSE, 0, SMTO_NORMAL, 5000, &answer);
    return 0;
}
