// In-memory stand-ins for the platform services, recording what the code
// under test asked of them in one shared log so order can be checked.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/setup.h"
#include "engine/engine_launch.h"
#include "platform/autostart.h"
#include "platform/dialogs.h"
#include "platform/loopback.h"
#include "platform/opener.h"
#include "platform/process.h"
#include "platform/random.h"
#include "platform/shell.h"
#include "platform/tray.h"

namespace tamri::fakes {

using Log = std::vector<std::string>;

class FakeWindow final : public Window {
  public:
    FakeWindow(Log& log, WindowSpec spec, NavigationHandler nav, CloseHandler close)
        : spec(std::move(spec)),
          on_navigate(std::move(nav)),
          on_close(std::move(close)),
          visible(this->spec.visible),
          log_(log) {}
    const std::string& label() const override { return spec.label; }
    Result<void> show() override {
        visible = true;
        return record("show");
    }
    void start_content() override { log_.push_back("window.start_content"); }
    Result<void> hide() override {
        visible = false;
        return record("hide");
    }
    Result<void> unminimize() override {
        minimized = false;
        return record("unminimize");
    }
    Result<void> set_focus() override { return record("focus"); }
    std::string title() const override { return spec.title; }
    bool is_visible() const override { return visible; }
    InnerSize inner_size() const override { return {spec.width, spec.height}; }
    Result<void> navigate(std::string url) override {
        navigations.push_back(url);
        return record("navigate " + url);
    }
    Result<void> eval_script(std::string script) override {
        scripts.push_back(script);
        return record("eval");
    }
    Result<void> leave_error_page() override { return record("leave error page"); }
    Result<void> reload_shown_page() override { return record("reload shown page"); }
    void splash_painted() override { log_.push_back("window.splash painted"); }
    void set_engine_port(std::optional<std::uint16_t> port) override {
        engine_ports.push_back(port);
    }
    Result<void> replace_page(std::string url) override {
        replacements.push_back(url);
        return record("replace_page " + url);
    }
    void set_lost_navigation_handler(LostNavigationHandler handler) override {
        on_lost_navigation = std::move(handler);
    }

    WindowSpec spec;
    NavigationHandler on_navigate;
    CloseHandler on_close;
    LostNavigationHandler on_lost_navigation;
    bool visible = true;
    bool minimized = false;
    bool fail_requests = false;
    std::vector<std::string> navigations;
    std::vector<std::string> replacements;  // pages that ended the one before at once
    std::vector<std::string> scripts;
    std::vector<std::optional<std::uint16_t>> engine_ports;  // as told, in order

  private:
    Result<void> record(const std::string& what) {
        log_.push_back("window." + what);
        if (fail_requests) return fail("window request refused");
        return {};
    }
    Log& log_;
};

class FakeShell final : public Shell {
  public:
    explicit FakeShell(Log& log) : log_(log) {}
    Result<Window*> create_window(const WindowSpec& spec, NavigationHandler nav, CloseHandler close,
                                  PageMessageHandler page_message) override {
        log_.push_back("create_window " + spec.label);
        if (fail_window) return fail("no web view runtime");
        on_page_message = std::move(page_message);
        window = std::make_unique<FakeWindow>(log_, spec, std::move(nav), std::move(close));
        return window.get();
    }
    Window* find_window(std::string_view label) override {
        return window && window->label() == label ? window.get() : nullptr;
    }
    Result<int> run(std::function<Result<void>()> on_start,
                    std::function<void()> on_exit) override {
        if (auto r = on_start(); !r) return std::unexpected(r.error());
        if (on_exit) on_exit();
        return exit_code;
    }
    void request_exit(int code) override {
        log_.push_back("request_exit " + std::to_string(code));
        exit_code = code;
    }
    // Inline, but from work handed off the UI thread (see FakeApp's
    // run_background) only once that work has returned, as the UI thread
    // would run it.
    void post(std::function<void()> task) override {
        if (off_ui_thread) {
            posted.push_back(std::move(task));
        } else {
            task();
        }
    }
    bool off_ui_thread = false;
    std::vector<std::function<void()>> posted;
    // Kept until the test lets time pass with run_delayed().
    void post_after(std::chrono::milliseconds delay, std::function<void()> task) override {
        log_.push_back("post_after " + std::to_string(delay.count()) + " ms");
        delayed.push_back({delay, std::move(task)});
    }
    // Runs the tasks posted so far, in order; returns how many ran.
    std::size_t run_delayed() {
        auto due = std::move(delayed);
        delayed.clear();
        for (auto& d : due) d.task();
        return due.size();
    }
    struct Delayed {
        std::chrono::milliseconds delay;
        std::function<void()> task;
    };
    std::vector<Delayed> delayed;
    void cleanup_before_exit() override { log_.push_back("cleanup"); }
    void exit_now(int code) override { log_.push_back("exit_now " + std::to_string(code)); }
    bool switch_to_safe_graphics() override {
        log_.push_back("switch to safe graphics");
        return switches_in_process;
    }
    bool switches_in_process = true;

    std::unique_ptr<FakeWindow> window;
    PageMessageHandler on_page_message;
    bool fail_window = false;
    int exit_code = 0;

  private:
    Log& log_;
};

class FakeAutostart final : public Autostart {
  public:
    explicit FakeAutostart(Log& log) : log_(log) {}
    Result<bool> is_enabled() override {
        log_.push_back("autostart.is_enabled");
        if (fail_query) return fail("query refused");
        return on;
    }
    Result<void> enable() override {
        log_.push_back("autostart.enable");
        if (refuse_enable) return fail("enable refused");
        on = true;
        return {};
    }
    Result<void> disable() override {
        log_.push_back("autostart.disable");
        on = false;
        return {};
    }
    bool on = false;
    bool fail_query = false;
    bool refuse_enable = false;

  private:
    Log& log_;
};

class FakeOpener final : public Opener {
  public:
    Result<void> open_url(const std::string& url) override {
        opened.push_back(url);
        if (refuse) return fail("no default application");
        return {};
    }
    std::vector<std::string> opened;
    bool refuse = false;
};

class FakeDialogs final : public Dialogs {
  public:
    Result<bool> show(const std::string& title, const std::string& text,
                      const DialogButtons& buttons) override {
        shown.push_back({title, text, buttons});
        if (fail_to_show) return fail("no display");
        return accept;
    }
    Result<OfferAnswer> offer(const OfferDialog& dialog) override {
        Result<bool> answer = show(dialog.title, dialog.text, dialog.buttons);
        if (!answer) return std::unexpected(answer.error());
        return OfferAnswer{.accepted = *answer};
    }
    struct Shown {
        std::string title, text;
        DialogButtons buttons;
    };
    std::vector<Shown> shown;
    bool accept = false;
    bool fail_to_show = false;
};

// What a fake engine does, shared with the test: it outlives the process
// object, as the system's process outlives its handle.
struct FakeEngineState {
    enum class Ask { ends, ignores, refused };  // how it takes a request to end
    bool ended = false;
    Ask ask = Ask::ends;
    int exit_code = 1;
    std::function<void()> on_end;  // the watch, once set
};

class FakeProcess final : public Process {
  public:
    FakeProcess(Log& log, long pid, FakeEngineState& state) : log_(log), pid_(pid), state_(state) {}
    long pid() const override { return pid_; }
    Result<void> ask_to_end() override {
        log_.push_back("process.ask_to_end " + std::to_string(pid_));
        if (state_.ask == FakeEngineState::Ask::refused) return fail("cannot be asked");
        if (state_.ask == FakeEngineState::Ask::ends) state_.ended = true;
        return {};
    }
    Result<void> terminate() override {
        log_.push_back("process.terminate " + std::to_string(pid_));
        if (state_.ended) return fail("already ended");
        state_.ended = true;
        return {};
    }
    Result<int> wait(std::chrono::milliseconds) override {
        log_.push_back("process.wait " + std::to_string(pid_));
        if (!state_.ended) return fail("did not end in time");
        return state_.exit_code;
    }
    Result<void> watch_end(std::function<void()> on_end) override {
        log_.push_back("process.watch_end " + std::to_string(pid_));
        state_.on_end = std::move(on_end);
        return {};
    }
    ~FakeProcess() override { log_.push_back("process.close " + std::to_string(pid_)); }

  private:
    Log& log_;
    long pid_;
    FakeEngineState& state_;
};

class FakeSpawner final : public ProcessSpawner {
  public:
    explicit FakeSpawner(Log& log) : log_(log) {}
    Result<std::unique_ptr<Process>> spawn(const std::string& program,
                                           const std::vector<std::string>& environment,
                                           OutputSink output) override {
        log_.push_back("spawn " + program);
        this->program = program;
        this->environment = environment;
        this->output = std::move(output);
        if (refuse) return fail("No such file or directory");
        // A restart is a new engine (with the same id, for simplicity).
        if (spawns++ > 0) {
            engine.ended = false;
            engine.on_end = nullptr;
        }
        return std::make_unique<FakeProcess>(log_, 4242, engine);
    }
    // The engine ends by itself: its watch reports it, as the UI thread would.
    void end_engine() {
        engine.ended = true;
        if (engine.on_end) engine.on_end();
    }
    std::string program;
    std::vector<std::string> environment;
    OutputSink output;
    bool refuse = false;
    int spawns = 0;
    FakeEngineState engine;

  private:
    Log& log_;
};

class FakePorts final : public LoopbackPorts {
  public:
    bool can_listen(std::uint16_t port) override {
        tried.push_back(port);
        return !taken.contains(port);
    }
    std::optional<std::uint16_t> listen_any() override { return system_port; }
    bool probe(std::uint16_t, std::chrono::milliseconds) override { return listening; }
    bool listening = false;
    std::set<std::uint16_t> taken;
    std::optional<std::uint16_t> system_port = 51000;
    std::vector<std::uint16_t> tried;
};

class FakeRandom final : public RandomSource {
  public:
    Result<void> fill(std::span<std::uint8_t> out) override {
        if (broken) return fail("no entropy");
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(next++);
        return {};
    }
    bool broken = false;
    std::uint8_t next = 0;
};

class FakeMenuItem final : public MenuItem {
  public:
    FakeMenuItem(std::string id, std::string text, bool checked)
        : id(std::move(id)), text(std::move(text)), checked(checked) {}
    Result<void> set_checked(bool c) override {
        checked = c;
        return {};
    }
    std::string id, text;
    bool checked;
};

class FakeMenu final : public Menu {
  public:
    std::vector<std::shared_ptr<FakeMenuItem>> items;
};

class FakeTray final : public TrayService {
  public:
    explicit FakeTray(Log& log) : log_(log) {}
    Result<std::shared_ptr<MenuItem>> create_command(const std::string& id,
                                                     const std::string& text) override {
        return make(id, text, false);
    }
    Result<std::shared_ptr<MenuItem>> create_check(const std::string& id, const std::string& text,
                                                   bool checked) override {
        return make(id, text, checked);
    }
    Result<std::shared_ptr<MenuItem>> create_separator() override { return make("", "---", false); }
    Result<std::shared_ptr<Menu>> create_menu(
        std::vector<std::shared_ptr<MenuItem>> items) override {
        auto menu = std::make_shared<FakeMenu>();
        for (auto& i : items) menu->items.push_back(std::static_pointer_cast<FakeMenuItem>(i));
        return menu;
    }
    Result<void> build_icon(TrayIconSpec spec) override {
        log_.push_back("tray.build_icon");
        if (fail_icon) return fail("no tray");
        icon = std::move(spec);
        return {};
    }
    void notify(const std::string& title, const std::string& text) override {
        log_.push_back("tray.notify " + title + ": " + text);
    }
    FakeMenu& menu() { return static_cast<FakeMenu&>(*icon->menu); }
    std::optional<TrayIconSpec> icon;
    bool fail_icon = false;

  private:
    Result<std::shared_ptr<MenuItem>> make(const std::string& id, const std::string& text,
                                           bool checked) {
        return std::make_shared<FakeMenuItem>(id, text, checked);
    }
    Log& log_;
};

// An application assembled from fakes.
// Where the fake program lies, in the platform's own form, and where its
// engine is then found.
#ifdef _WIN32
inline constexpr const char* kFakeExecutablePath = "C:\\Lumeno\\tamri-desktop.exe";
inline constexpr const char* kFakeEnginePath = "C:\\Lumeno\\engine\\tamri-engine";
#else
inline constexpr const char* kFakeExecutablePath = "/opt/lumeno/tamri-desktop";
inline constexpr const char* kFakeEnginePath = "/opt/lumeno/engine/tamri-engine";
#endif

struct FakeApp {
    Log log;
    FakeShell shell{log};
    FakeAutostart autostart{log};
    FakeOpener opener;
    FakeDialogs dialogs;
    FakeSpawner spawner{log};
    FakePorts ports;
    FakeRandom random;
    FakeTray tray{log};
    EngineLaunch watched;
    App app{AppServices{shell, autostart, opener, dialogs, spawner, ports, random, tray},
            AppFacts{.executable_path = kFakeExecutablePath,
                     .environment = {"PATH=/usr/bin", "TAMRI_PORT=1"},
                     .process_id = 77,
                     .engine_file_name = "tamri-engine"}};
    // Work handed off the UI thread waits until the test runs it.
    std::vector<std::function<void()>> background;
    std::size_t run_background() {
        std::size_t ran = 0;
        while (!background.empty()) {
            auto job = std::move(background.front());
            background.erase(background.begin());
            shell.off_ui_thread = true;
            job();
            shell.off_ui_thread = false;
            auto posted = std::move(shell.posted);
            shell.posted.clear();
            for (auto& task : posted) task();
            ++ran;
        }
        return ran;
    }
    FakeApp() {
        app.set_background([this](std::function<void()> job) {
            log.push_back("background");
            background.push_back(std::move(job));
        });
    }
};

// Setup's long-running tasks, recorded instead of started.
inline SetupTasks recorded_tasks(FakeApp& f, int* schedules = nullptr) {
    return SetupTasks{
        .start_watcher = [&f](Window&, EngineLaunch launch) -> Result<void> {
            f.log.push_back("watcher " + std::to_string(launch.port) +
                            (launch.engine_started ? " started" : " not started"));
            f.watched = launch;
            return {};
        },
        .start_update_schedule =
            [schedules](App&) {
                if (schedules) ++*schedules;
            },
    };
}

}  // namespace tamri::fakes
