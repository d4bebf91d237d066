// The desktop shell on Windows: the Win32 message loop on the main thread,
// which is a single-threaded COM apartment (the web view requires one), and
// the main window, whose kind the program chose at link time.
#include <objbase.h>
#include <windows.h>

#include <cstdio>
#include <map>
#include <memory>
#include <optional>

#include "platform/shell.h"
#include "platform/windows/dpi_awareness_win.h"
#include "platform/windows/exit_cleanup_win.h"
#include "platform/windows/main_window_win.h"
#include "platform/windows/ui_thread_win.h"

namespace tamri {
namespace {

class ComApartment {
  public:
    ComApartment() = default;
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    ~ComApartment() {
        if (initialised_) CoUninitialize();
    }
    Result<void> enter() {
        HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
        if (FAILED(hr)) return fail("cannot initialise COM on the UI thread");
        initialised_ = true;
        return {};
    }

  private:
    bool initialised_ = false;
};

class WinShell final : public Shell {
  public:
    explicit WinShell(std::unique_ptr<ComApartment> com) : com_(std::move(com)) {}

    ~WinShell() override {
        // Windows go before the apartment their content lives in.
        windows_.clear();
    }

    Result<Window*> create_window(const WindowSpec& spec, NavigationHandler on_navigate,
                                  CloseHandler on_close,
                                  PageMessageHandler on_page_message) override {
        if (windows_.contains(spec.label))
            return fail("a window labelled " + spec.label + " exists");
        auto window = win::make_main_window(
            spec, {std::move(on_navigate), std::move(on_close), std::move(on_page_message)});
        if (!window) return std::unexpected(window.error());
        Window* raw = window->get();
        windows_.emplace(spec.label, std::move(*window));
        return raw;
    }

    Window* find_window(std::string_view label) override {
        auto it = windows_.find(label);
        return it == windows_.end() ? nullptr : it->second.get();
    }

    Result<int> run(std::function<Result<void>()> on_start,
                    std::function<void()> on_exit) override {
        // The setup sequence comes before every other event: nothing is
        // dispatched until it has returned.
        if (on_start) {
            if (auto started = on_start(); !started) return std::unexpected(started.error());
        }
        MSG msg{};
        for (;;) {
            BOOL got = GetMessageW(&msg, nullptr, 0, 0);
            if (got == 0 || got == -1) break;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        // A quit message that did not come from request_exit (the system
        // ending the session, for one) carries its own code.
        if (!exiting_) exit_code_ = static_cast<int>(msg.wParam);
        exiting_ = true;
        if (on_exit) on_exit();
        std::fflush(stdout);
        return exit_code_;
    }

    void request_exit(int code) override {
        win::post_to_ui([this, code] {
            if (exiting_) return;
            exiting_ = true;
            exit_code_ = code;
            PostQuitMessage(code);
        });
    }

    void post(std::function<void()> task) override { win::post_to_ui(std::move(task)); }
    void post_after(std::chrono::milliseconds delay, std::function<void()> task) override {
        win::post_to_ui_after(delay, std::move(task));
    }

    void cleanup_before_exit() override {
        win::run_cleanup_before_exit();
        std::fflush(stdout);
        std::fflush(stderr);
    }

  private:
    std::unique_ptr<ComApartment> com_;
    std::map<std::string, std::unique_ptr<Window>, std::less<>> windows_;
    bool exiting_ = false;
    int exit_code_ = 0;
};

}  // namespace

Result<std::unique_ptr<Shell>> make_system_shell(int&, char**&) {
    // Before any window, the runtime-missing dialog included.
    win::use_per_monitor_dpi_awareness();
    auto com = std::make_unique<ComApartment>();
    if (auto entered = com->enter(); !entered) return std::unexpected(entered.error());
    if (auto started = win::start_ui_thread(); !started) return std::unexpected(started.error());
    // Before the event loop, and so before the setup sequence starts the
    // engine: a window that cannot work ends the start here.
    if (auto ready = win::prepare_main_window_runtime(); !ready)
        return std::unexpected(ready.error());
    return std::make_unique<WinShell>(std::move(com));
}

}  // namespace tamri
