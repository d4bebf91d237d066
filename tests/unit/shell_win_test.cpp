// The Windows shell's event loop, with the real message loop and posting,
// and a window of the test's own in place of the web view's (the window kind
// is chosen at link time, and this test links its own).
#include <objbase.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/shell.h"
#include "platform/windows/exit_cleanup_win.h"
#include "platform/windows/main_window_win.h"
#include "platform/windows/ui_thread_win.h"

namespace tamri {
namespace win {
namespace {

// What a window or the runtime finds when it is released: which thread, and
// whether COM is still there to take back what they hold.
void say_released(const std::string& what) {
    // A second entry into the apartment only counts it (S_FALSE); it is
    // left again at once either way.
    const HRESULT entered = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const bool com = entered == S_FALSE;
    if (SUCCEEDED(entered)) CoUninitialize();
    std::fprintf(stderr, "%s released %s, COM %s\n", what.c_str(),
                 on_ui_thread() ? "on the UI thread" : "elsewhere", com ? "on" : "gone");
}

class PlainWindow final : public Window {
  public:
    explicit PlainWindow(std::string label) : label_(std::move(label)) {}
    ~PlainWindow() override { say_released("window " + label_); }
    const std::string& label() const override { return label_; }
    Result<void> show() override { return {}; }
    Result<void> hide() override { return {}; }
    Result<void> unminimize() override { return {}; }
    Result<void> set_focus() override { return {}; }
    std::string title() const override { return "Lumeno AI"; }
    bool is_visible() const override { return false; }
    InnerSize inner_size() const override { return {}; }
    Result<void> navigate(std::string) override { return {}; }
    Result<void> eval_script(std::string) override { return {}; }
    Result<void> leave_error_page() override { return {}; }
    Result<void> reload_shown_page() override { return {}; }
    void splash_painted() override {}
    void set_engine_port(std::optional<std::uint16_t>) override {}

  private:
    std::string label_;
};

class PlainRuntime final : public MainWindowRuntime {
  public:
    ~PlainRuntime() override { say_released("runtime"); }
    Result<std::unique_ptr<Window>> make_window(const WindowSpec& spec, WindowHandlers) override {
        if (spec.title.empty()) return fail("no title");
        return std::make_unique<PlainWindow>(spec.label);
    }
    bool switch_to_safe_graphics() override { return true; }
};

}  // namespace

Result<std::unique_ptr<MainWindowRuntime>> prepare_main_window_runtime(GraphicsMode) {
    return std::make_unique<PlainRuntime>();
}

}  // namespace win

namespace {

using win::at_cleanup_before_exit;
using win::on_ui_thread;
using win::post_to_ui;

Shell& shell() {
    static std::unique_ptr<Shell> s = [] {
        int argc = 0;
        char** argv = nullptr;
        auto made = make_system_shell(argc, argv);
        EXPECT_TRUE(made) << (made ? "" : made.error().text);
        return made ? std::move(*made) : nullptr;
    }();
    return *s;
}

TEST(WinShell, SetupRunsFirstAndItsFailureEndsTheLoopWithoutTheExitEvent) {
    std::vector<std::string> events;
    shell().post([&] { events.push_back("posted before run"); });
    auto r = shell().run(
        [&]() -> Result<void> {
            events.push_back("setup");
            return fail("the tray icon cannot be created");
        },
        [&] { events.push_back("exit event"); });
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, "the tray icon cannot be created");
    EXPECT_EQ(events, std::vector<std::string>{"setup"});

    // The task posted before is still queued: the next loop runs it after
    // its own setup, then ends on an exit request with its code.
    events.clear();
    auto code = shell().run(
        [&]() -> Result<void> {
            events.push_back("setup");
            shell().post([&] { events.push_back("posted in setup"); });
            std::thread([] { shell().request_exit(7); }).join();
            return {};
        },
        [&] { events.push_back("exit event"); });
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 7);
    EXPECT_EQ(events, (std::vector<std::string>{"setup", "posted before run", "posted in setup",
                                                "exit event"}));
}

TEST(WinShell, PostsFromManyThreadsRunOnTheUiThreadInTheirOrder) {
    constexpr int kThreads = 4, kTasks = 500;
    std::vector<std::vector<int>> seen(kThreads);
    std::atomic<int> done{0};
    std::atomic<bool> all_on_ui{true};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kTasks; ++i) {
                post_to_ui([&, t, i] {
                    if (!on_ui_thread()) all_on_ui = false;
                    seen[t].push_back(i);
                    if (++done == kThreads * kTasks) PostQuitMessage(0);
                });
            }
        });
    }
    for (auto& th : threads) th.join();
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    EXPECT_TRUE(all_on_ui);
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), static_cast<size_t>(kTasks));
        for (int i = 0; i < kTasks; ++i) ASSERT_EQ(seen[t][i], i);
    }
    bool worker_on_ui = true;
    std::thread([&] { worker_on_ui = on_ui_thread(); }).join();
    EXPECT_FALSE(worker_on_ui);
}

TEST(WinShell, DelayedPostsRunOnTheUiThreadOnceTheirTimeHasPassed) {
    std::vector<std::string> ran;
    std::atomic<bool> all_on_ui{true};
    auto record = [&](std::string what) {
        return [&, what] {
            if (!on_ui_thread()) all_on_ui = false;
            ran.push_back(what);
            if (ran.size() == 3) PostQuitMessage(0);
        };
    };
    // From another thread, the later one first; a plain post overtakes both.
    std::thread([&] {
        shell().post_after(std::chrono::milliseconds(400), record("late"));
        shell().post_after(std::chrono::milliseconds(20), record("soon"));
        shell().post(record("now"));
    }).join();
    EXPECT_TRUE(ran.empty());  // never inline
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    EXPECT_TRUE(all_on_ui);
    EXPECT_EQ(ran, (std::vector<std::string>{"now", "soon", "late"}));
}

TEST(WinShell, WindowsAreFoundByLabelAndALabelIsTakenOnce) {
    WindowSpec spec{.label = "main", .title = "Lumeno AI"};
    auto w = shell().create_window(spec, nullptr, nullptr, nullptr);
    ASSERT_TRUE(w);
    EXPECT_EQ(shell().find_window("main"), *w);
    EXPECT_EQ(shell().find_window("other"), nullptr);
    auto again = shell().create_window(spec, nullptr, nullptr, nullptr);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().text, "a window labelled main exists");
    // A window kind's failure comes back as it is.
    auto broken = shell().create_window({.label = "second"}, nullptr, nullptr, nullptr);
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().text, "no title");
    EXPECT_EQ(shell().find_window("second"), nullptr);
}

// An installer has started: the process ends from the update's thread, yet
// the windows' content and then the runtime go first, on the UI thread, while
// COM is still there.
TEST(WinShellDeathTest, AnAbruptExitReleasesWindowsThenTheRuntimeOnTheUiThread) {
    EXPECT_EXIT(
        {
            if (!shell().create_window({.label = "abrupt", .title = "Lumeno AI"}, nullptr, nullptr,
                                       nullptr))
                std::abort();
            std::thread([] { shell().exit_now(3); }).detach();
            MSG msg;
            while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
            std::abort();
        },
        ::testing::ExitedWithCode(3),
        "window abrupt released on the UI thread, COM on\n"
        "runtime released on the UI thread, COM on\n");
}

TEST(WinShell, CleanUpBeforeExitRunsEachActionOnceInOrder) {
    std::vector<int> ran;
    at_cleanup_before_exit([&] { ran.push_back(1); });
    at_cleanup_before_exit([&] { ran.push_back(2); });
    std::thread([] { shell().cleanup_before_exit(); }).join();
    shell().cleanup_before_exit();
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

}  // namespace
}  // namespace tamri
