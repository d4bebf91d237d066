// The desktop shell on Windows: the Win32 message loop on the main thread,
// which is a single-threaded COM apartment (the web view requires one), and
// the main window, whose kind the program chose at link time.
#include <objbase.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <thread>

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

// How long an abrupt exit from another thread waits for the UI thread to
// release the web view before it ends the process regardless.
constexpr std::chrono::seconds kReleaseWait{5};

class WinShell final : public Shell {
  public:
    WinShell(std::unique_ptr<ComApartment> com, std::unique_ptr<win::MainWindowRuntime> runtime)
        : com_(std::move(com)), runtime_(std::move(runtime)) {}

    ~WinShell() override { release(); }

    Result<Window*> create_window(const WindowSpec& spec, NavigationHandler on_navigate,
                                  CloseHandler on_close,
                                  PageMessageHandler on_page_message) override {
        if (windows_.contains(spec.label))
            return fail("a window labelled " + spec.label + " exists");
        auto window = runtime_->make_window(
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

    void exit_now(int code) override {
        if (win::on_ui_thread()) end_process(code);
        win::post_to_ui([this, code] { end_process(code); });
        // A UI thread that never comes to it (hung in a call) must not keep
        // the process, and so the old program files, alive.
        std::this_thread::sleep_for(kReleaseWait);
        std::fflush(nullptr);
        std::_Exit(code);
    }

    // The web views are made anew in this process: the runtime's
    // environment takes its browser arguments when it is made.
    bool switch_to_safe_graphics() override { return runtime_->switch_to_safe_graphics(); }

  private:
    // UI thread. Each window's web view, then the runtime that made them,
    // then COM, which the others need to let go of what they hold.
    void release() {
        windows_.clear();
        runtime_.reset();
        com_.reset();
    }

    [[noreturn]] void end_process(int code) {
        release();
        std::fflush(nullptr);
        std::_Exit(code);
    }

    // Released in the reverse order: windows, runtime, COM.
    std::unique_ptr<ComApartment> com_;
    std::unique_ptr<win::MainWindowRuntime> runtime_;
    std::map<std::string, std::unique_ptr<Window>, std::less<>> windows_;
    bool exiting_ = false;
    int exit_code_ = 0;
};

}  // namespace

Result<std::unique_ptr<Shell>> make_system_shell(int&, char**&, GraphicsMode graphics) {
    // Before any window, the runtime-missing dialog included.
    win::use_per_monitor_dpi_awareness();
    auto com = std::make_unique<ComApartment>();
    if (auto entered = com->enter(); !entered) return std::unexpected(entered.error());
    if (auto started = win::start_ui_thread(); !started) return std::unexpected(started.error());
    // Before the event loop, and so before the setup sequence starts the
    // engine: a window that cannot work at all ends the start here. What
    // takes long (the web view's own start) runs on in the event loop.
    auto runtime = win::prepare_main_window_runtime(graphics);
    if (!runtime) return std::unexpected(runtime.error());
    return std::make_unique<WinShell>(std::move(com), std::move(*runtime));
}

}  // namespace tamri
