// The application: its services, the facts read once at start, and the
// little state it keeps (the engine slot). One per process; handlers,
// threads and tasks hold a reference to it for the life of the process.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/background.h"
#include "platform/portable/graphics_mode.h"

namespace tamri {

class Autostart;
class Dialogs;
class EngineSlot;
class LoopbackPorts;
class Opener;
class ProcessSpawner;
class RandomSource;
class Shell;
class TrayService;
class Window;

inline constexpr const char* kMainWindowLabel = "main";

// Platform services, in the order they are set up at start.
struct AppServices {
    Shell& shell;
    Autostart& autostart;
    Opener& opener;
    Dialogs& dialogs;
    ProcessSpawner& processes;
    LoopbackPorts& ports;
    RandomSource& random;
    TrayService& tray;
};

// What the process knows about itself, read once at start.
struct AppFacts {
    std::optional<std::string> executable_path;
    std::optional<std::string> engine_override;  // TAMRI_ENGINE, raw
    std::optional<std::string> data_dir;         // per-user application data folder
    std::optional<std::string> log_dir;          // per-user log folder
    std::vector<std::string> environment;        // "NAME=value"
    std::vector<std::string> launch_arguments;   // after the program path
    std::optional<std::string> os_version;       // system name and version, for pages
    long process_id = 0;
    std::string engine_file_name;
    bool environment_ignores_case = false;
    GraphicsMode graphics_mode = GraphicsMode::kDefault;  // chosen before the shell was made
};

class App {
  public:
    App(AppServices services, AppFacts facts);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    AppServices& services() { return services_; }
    const AppFacts& facts() const { return facts_; }

    Window* main_window();

    // Registered once by launch_engine; null before that.
    void register_engine_slot(std::unique_ptr<EngineSlot> slot);
    EngineSlot* engine_slot() { return engine_slot_.load(std::memory_order_acquire); }

    // The port the engine serves its interface on now: the one the window
    // keeps. Set before the engine starts, and again whenever it is started
    // on another port; read by the navigation policy on the UI thread.
    void set_engine_port(std::uint16_t port) {
        engine_port_.store(port, std::memory_order_release);
    }
    std::optional<std::uint16_t> engine_port() const {
        const std::uint16_t port = engine_port_.load(std::memory_order_acquire);
        if (port == 0) return std::nullopt;
        return port;
    }

    // An interactive update check, started as a task of its own; set once at
    // start by whoever assembles the application.
    void set_update_check_starter(std::function<void()> starter) {
        update_check_ = std::move(starter);
    }
    void start_update_check() {
        if (update_check_) update_check_();
    }

    // Starts the engine afresh at the user's request, with a full restart
    // budget; set once at setup. False before that.
    void set_engine_restarter(std::function<void()> restarter) {
        engine_restart_ = std::move(restarter);
    }
    bool restart_engine() {
        if (!engine_restart_) return false;
        engine_restart_();
        return true;
    }

    // Where work that waits on the engine runs: a thread of its own unless
    // whoever assembles the application says otherwise.
    void set_background(Background background) { background_ = std::move(background); }
    const Background& background() const { return background_; }

    // The shell has begun to end (Quit, an update's exit): true for the
    // first caller only. Any thread.
    bool begin_ending() { return !ending_.exchange(true); }
    bool ending() const { return ending_.load(); }

    // The graphics mode the web views use now: the start's, until the shell
    // switches to the safe mode during the run. UI thread.
    GraphicsMode graphics_mode() const { return graphics_mode_; }
    void set_graphics_mode(GraphicsMode mode) { graphics_mode_ = mode; }

    // The run ends so that the program starts again with `arguments` (the
    // program path left out), where the graphics mode is fixed per process:
    // whoever runs the loop does so once it has ended. UI thread.
    void ask_to_start_again(std::vector<std::string> arguments) {
        start_again_ = std::move(arguments);
    }
    const std::optional<std::vector<std::string>>& start_again() const { return start_again_; }

  private:
    AppServices services_;
    AppFacts facts_;
    std::unique_ptr<EngineSlot> owned_slot_;
    std::atomic<EngineSlot*> engine_slot_{nullptr};
    std::atomic<std::uint16_t> engine_port_{0};  // 0: none yet
    std::function<void()> update_check_;
    std::function<void()> engine_restart_;
    Background background_ = run_on_own_thread;
    std::atomic<bool> ending_{false};
    GraphicsMode graphics_mode_ = facts_.graphics_mode;
    std::optional<std::vector<std::string>> start_again_;
};

}  // namespace tamri
