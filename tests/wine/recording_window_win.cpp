// The window of the shell's Wine test build: a plain top-level window with no
// web content, which writes every navigate and script request it carries out
// to a file, one line each, so a test can see what the shell asked of its
// window. Everything else of the shell is the real thing.
//
// The file is TAMRI_WINE_RECORD_FILE (a build setting) below the user's
// local application data folder: every test runs in a Wine prefix of its own,
// so each one has a file of its own.
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <memory>
#include <string>

#include "platform/windows/main_window_win.h"
#include "platform/windows/top_level_window_win.h"
#include "platform/windows/ui_thread_win.h"
#include "platform/windows/wide_text_win.h"

#ifndef TAMRI_WINE_RECORD_FILE
#error "TAMRI_WINE_RECORD_FILE names the file of the recorded requests"
#endif

namespace tamri::win {
namespace {

std::wstring record_path() {
    PWSTR folder = nullptr;
    std::wstring path;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &folder)))
        path = std::wstring(folder) + L"\\" + to_wide(TAMRI_WINE_RECORD_FILE);
    CoTaskMemFree(folder);
    // The setting is written with forward slashes, as CMake keeps them.
    for (wchar_t& c : path) {
        if (c == L'/') c = L'\\';
    }
    return path;
}

// One request per line: a script's own line breaks are written as \n.
std::string one_line(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else out += c;
    }
    return out;
}

class RecordingWindow final : public TopLevelWindow {
  public:
    RecordingWindow(const WindowSpec& spec, WindowHandlers handlers)
        : TopLevelWindow(spec.label, std::move(handlers.on_close)), path_(record_path()) {}

    Result<void> create(const WindowSpec& spec) {
        if (path_.empty()) return fail("no local application data folder for the records");
        // The folder may be new to this user.
        std::wstring folder = path_.substr(0, path_.find_last_of(L'\\'));
        SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
        if (auto made = create_native(spec); !made) return made;
        record("navigate", spec.url);
        if (spec.visible) return show();
        return {};
    }

    // Carried out on the UI thread, in the order asked, as the real window does.
    Result<void> navigate(std::string url) override {
        post_to_ui([this, url = std::move(url)] { record("navigate", url); });
        return {};
    }
    Result<void> eval_script(std::string script) override {
        post_to_ui([this, script = std::move(script)] { record("script", script); });
        return {};
    }

  private:
    void record(const char* kind, const std::string& text) {
        const std::string line = std::string(kind) + " " + one_line(text) + "\n";
        // Opened for each line, so a reader sees every line once it is written.
        HANDLE file = CreateFileW(path_.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return;
        DWORD written = 0;
        WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
        CloseHandle(file);
    }

    std::wstring path_;
};

// Nothing to check and nothing to start: the window is all there is.
class RecordingRuntime final : public MainWindowRuntime {
  public:
    Result<std::unique_ptr<Window>> make_window(const WindowSpec& spec,
                                                WindowHandlers handlers) override {
        auto window = std::make_unique<RecordingWindow>(spec, std::move(handlers));
        if (auto made = window->create(spec); !made) return std::unexpected(made.error());
        return std::unique_ptr<Window>(std::move(window));
    }
    // Its window paints without the GPU anyway.
    bool switch_to_safe_graphics() override { return true; }
};

}  // namespace

Result<std::unique_ptr<MainWindowRuntime>> prepare_main_window_runtime(GraphicsMode) {
    return std::make_unique<RecordingRuntime>();
}

}  // namespace tamri::win
