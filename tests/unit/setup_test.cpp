#include "app/setup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/handlers.h"
#include "app/log_hint.h"
#include "app/page_bridge.h"
#include "base/utf8_path.h"
#include "config/pages.h"
#include "engine/engine_entry.h"
#include "engine/engine_page.h"
#include "engine/engine_slot.h"
#include "engine/readiness_watcher.h"
#include "fakes/app_fakes.h"

namespace tamri {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsSubsetOf;
using namespace std::chrono_literals;

// Keeps the log lines that begin with one of the prefixes, in log order, so a test can pin a few
// effects and ignore the rest. A line that matches two prefixes is taken once.
std::vector<std::string> only(const fakes::Log& log, std::initializer_list<std::string> prefixes) {
    std::vector<std::string> out;
    for (const auto& line : log) {
        for (const auto& p : prefixes) {
            if (line.rfind(p, 0) == 0) {
                out.push_back(line);
                break;
            }
        }
    }
    return out;
}

TEST(Setup, RunsItsStepsInOrderAndStartsTheScheduleWhenNotPackaged) {
    fakes::FakeApp f;
    int schedules = 0;
    auto result = run_setup(f.app, {.start_minimized = false, .packaged_install = false},
                            fakes::recorded_tasks(f, &schedules));
    ASSERT_TRUE(result) << result.error().text;
    // autostart.enable is in the filter but not in the expected list, so this also checks that it
    // is not called here.
    EXPECT_THAT(
        only(f.log, {"create_window", "autostart.enable", "spawn", "watcher", "tray.build_icon"}),
        ElementsAre("create_window main", std::string("spawn ") + fakes::kFakeEnginePath,
                    "watcher 47821 started", "tray.build_icon"));
    EXPECT_EQ(f.watched.token.size(), 48u);
    EXPECT_EQ(f.watched.engine_pid, 4242);
    EXPECT_EQ(schedules, 1);

    const WindowSpec& spec = f.shell.window->spec;
    EXPECT_EQ(spec.title, "Lumeno AI");
    EXPECT_EQ(std::tie(spec.width, spec.height, spec.min_width, spec.min_height),
              std::make_tuple(1440, 900, 900, 600));
    EXPECT_TRUE(spec.visible);
    EXPECT_EQ(spec.url, "tamri://desktop.invalid/index.html");
}

TEST(Setup, MinimizedStartCreatesTheWindowHiddenAndPackagedSkipsTheSchedule) {
    fakes::FakeApp f;
    int schedules = 0;
    ASSERT_TRUE(run_setup(f.app, {.start_minimized = true, .packaged_install = true},
                          fakes::recorded_tasks(f, &schedules)));
    EXPECT_FALSE(f.shell.window->spec.visible);
    EXPECT_EQ(schedules, 0);
    EXPECT_EQ(f.tray.menu().items.size(), 3u);

    // The counter carries over from the first app, so the check below covers both: neither a
    // packaged install nor a system package starts the schedule. Their tray menus still differ,
    // three items against four.
    fakes::FakeApp system_package;
    ASSERT_TRUE(run_setup(system_package.app, {.system_package = true},
                          fakes::recorded_tasks(system_package, &schedules)));
    EXPECT_EQ(schedules, 0);
    EXPECT_EQ(system_package.tray.menu().items.size(), 4u);
}

// Each case breaks one service and then looks at what had already happened. That fixes the order:
// random data is needed before the window exists, the window before the engine is spawned, and a
// failing tray icon finds the engine already held.
TEST(Setup, FailuresAreFatalAndAFailedWindowLeavesNoEngine) {
    fakes::FakeApp no_window;
    no_window.shell.fail_window = true;
    EXPECT_FALSE(run_setup(no_window.app, {}, fakes::recorded_tasks(no_window)));
    EXPECT_THAT(only(no_window.log, {"spawn"}), ElementsAre());

    fakes::FakeApp no_engine;  // not a setup failure: the watcher shows it
    no_engine.spawner.refuse = true;
    EXPECT_TRUE(run_setup(no_engine.app, {}, fakes::recorded_tasks(no_engine)));
    EXPECT_FALSE(no_engine.watched.engine_started);

    fakes::FakeApp no_random;
    no_random.random.broken = true;
    auto r = run_setup(no_random.app, {}, fakes::recorded_tasks(no_random));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, "random");
    EXPECT_EQ(no_random.shell.window, nullptr);

    fakes::FakeApp no_tray;
    no_tray.tray.fail_icon = true;
    EXPECT_FALSE(run_setup(no_tray.app, {}, fakes::recorded_tasks(no_tray)));
    EXPECT_TRUE(no_tray.app.engine_slot()->holds_engine());  // not undone
}

TEST(Setup, TheWindowKeepsTheHandOffAndNoOtherLocalPort) {
    fakes::FakeApp f;
    ASSERT_TRUE(run_setup(f.app, {}, fakes::recorded_tasks(f)));
    const NavigationHandler& navigate = f.shell.window->on_navigate;
    const std::string entry = "http://127.0.0.1:" + std::to_string(f.watched.port) +
                              "/desktop/enter?token=" + f.watched.token;
    EXPECT_TRUE(navigate({.url = entry, .user_initiated = false, .main_frame = true}));
    // One port above the engine's is still the local machine, so a rule that looked at the host
    // alone would let it through. The empty opener list shows that the refused address is not
    // opened elsewhere either.
    const std::string other = "http://127.0.0.1:" + std::to_string(f.watched.port + 1) + "/";
    EXPECT_FALSE(navigate({.url = other, .user_initiated = false, .main_frame = true}));
    EXPECT_THAT(f.opener.opened, ElementsAre());
}

TEST(Setup, CloseHidesAndTheFinalExitEventStopsTheEngine) {
    fakes::FakeApp f;
    ASSERT_TRUE(run_setup(f.app, {}, fakes::recorded_tasks(f)));
    f.shell.window->on_close(*f.shell.window);
    EXPECT_FALSE(f.shell.window->visible);
    f.shell.window->fail_requests = true;  // a failed hide changes nothing
    handle_window_event(*f.shell.window);

    handle_run_event(f.app);
    EXPECT_FALSE(f.app.engine_slot()->holds_engine());
}

TEST(Setup, AnEngineThatEndsUnaskedSendsTheWindowToOurPageAndNeverBackToItsPort) {
    const std::string entry = "http://127.0.0.1:47821/desktop/enter?token=t";
    const std::string own_page = splash_page_url();

    fakes::FakeApp starting;  // still on the splash page: the failure shows now
    const std::string failure = failure_script(engine_log_hint(starting.app.facts()));
    ASSERT_TRUE(run_setup(starting.app, {}, fakes::recorded_tasks(starting)));
    ASSERT_TRUE(starting.watched.entry);
    starting.spawner.end_engine();
    EXPECT_FALSE(starting.watched.entry->enter(entry));  // the watcher's hand-off, too late
    EXPECT_TRUE(starting.shell.window->navigations.empty());
    EXPECT_THAT(starting.shell.window->replacements, ElementsAre(own_page));
    EXPECT_THAT(starting.shell.window->scripts, ElementsAre(failure, show_engine_actions_script()));
    EXPECT_TRUE(starting.shell.delayed.empty());  // no restart of a start that failed

    fakes::FakeApp handed_off;  // on the engine's page, shown or hidden alike
    ASSERT_TRUE(
        run_setup(handed_off.app, {.start_minimized = true}, fakes::recorded_tasks(handed_off)));
    EXPECT_TRUE(handed_off.watched.entry->enter(entry));
    handed_off.spawner.end_engine();
    handed_off.spawner.end_engine();  // reported once only
    EXPECT_THAT(handed_off.shell.window->navigations, ElementsAre(entry));
    EXPECT_THAT(handed_off.shell.window->replacements, ElementsAre(own_page));
    EXPECT_THAT(handed_off.shell.window->scripts, ElementsAre(restarting_script()));
    EXPECT_FALSE(handed_off.shell.window->visible);
    // Nor does anything else take the window back there, a click included.
    EXPECT_FALSE(handed_off.shell.window->on_navigate(
        {.url = "http://127.0.0.1:" + std::to_string(handed_off.watched.port) + "/",
         .user_initiated = true,
         .main_frame = true}));

    fakes::FakeApp quit;  // an end that Quit (or an update) asked for changes nothing
    ASSERT_TRUE(run_setup(quit.app, {}, fakes::recorded_tasks(quit)));
    EXPECT_TRUE(quit.watched.entry->enter(entry));
    stop_engine(quit.app);
    quit.spawner.end_engine();
    EXPECT_THAT(quit.shell.window->navigations, ElementsAre(entry));
    EXPECT_TRUE(quit.shell.window->replacements.empty());
    EXPECT_TRUE(quit.shell.window->scripts.empty());
    EXPECT_TRUE(quit.shell.delayed.empty());
}

// Looks a name up in a list of NAME=value strings. The equals sign is part of the match so that a
// longer name with the same beginning is not taken. A missing variable and an empty one both give
// an empty string.
std::string env_value(const std::vector<std::string>& env, const std::string& name) {
    for (const std::string& e : env)
        if (e.starts_with(name + "=")) return e.substr(name.size() + 1);
    return {};
}

// Sends a command as if from the given page and returns the reply. cmd goes into the JSON
// unescaped, so it must not contain quotes or backslashes.
std::string ask(fakes::FakeApp& f, const std::string& page, const std::string& cmd) {
    return handle_page_message(f.app, kMainWindowLabel, page, R"({"cmd":")" + cmd + R"("})");
}

// The engine is handed the window, then ends by itself (exit code 3).
void hand_off_and_end(fakes::FakeApp& f) {
    // A failed assertion here leaves this helper, not the calling test. The exit code is set
    // before the end is reported, since the text shown later quotes it.
    ASSERT_TRUE(f.watched.entry->enter(entry_address(f.watched.port, f.watched.token)));
    f.spawner.engine.exit_code = 3;
    f.spawner.end_engine();
}

std::vector<long long> delays(const fakes::FakeShell& shell) {
    std::vector<long long> out;
    for (const auto& d : shell.delayed) out.push_back(d.delay.count());
    return out;
}

TEST(Setup, AnEngineThatEndsAfterTheHandOffIsStartedAgainOnANewPortUntilItEndsTooOften) {
    fakes::FakeApp f;
    ASSERT_TRUE(run_setup(f.app, {.start_minimized = true}, fakes::recorded_tasks(f)));
    const EngineLaunch first = f.watched;
    hand_off_and_end(f);
    EXPECT_THAT(delays(f.shell), ElementsAre(1000));
    EXPECT_EQ(f.spawner.spawns, 1);  // not before the back-off

    f.ports.taken.insert(first.port);  // another program took the port meanwhile
    EXPECT_EQ(f.shell.run_delayed(), 1u);
    ASSERT_EQ(f.spawner.spawns, 2);
    const EngineLaunch second = f.watched;
    EXPECT_TRUE(second.engine_started);
    EXPECT_NE(second.port, first.port);
    EXPECT_NE(second.token, first.token);
    EXPECT_NE(second.entry, first.entry);
    EXPECT_EQ(env_value(f.spawner.environment, "TAMRI_PORT"), std::to_string(second.port));
    EXPECT_EQ(env_value(f.spawner.environment, "TAMRI_DESKTOP_TOKEN"), second.token);
    // The window keeps the new port, and only that one.
    const std::string second_entry = entry_address(second.port, second.token);
    EXPECT_TRUE(f.shell.window->on_navigate({.url = second_entry, .main_frame = true}));
    EXPECT_FALSE(f.shell.window->on_navigate(
        {.url = entry_address(first.port, first.token), .main_frame = true}));
    EXPECT_FALSE(first.entry->enter(entry_address(first.port, first.token)));
    // Its pages reach no other local listener: the old port is closed to
    // them as soon as the engine ended, the new one open when it starts.
    EXPECT_THAT(f.shell.window->engine_ports,
                ElementsAre(std::optional<std::uint16_t>(first.port), std::nullopt,
                            std::optional<std::uint16_t>(second.port)));

    hand_off_and_end(f);
    EXPECT_THAT(delays(f.shell), ElementsAre(5000));
    f.shell.run_delayed();
    ASSERT_EQ(f.spawner.spawns, 3);
    hand_off_and_end(f);
    // The third end within ten minutes: no more restarts, and the page says why.
    EXPECT_TRUE(f.shell.delayed.empty());
    EXPECT_EQ(f.shell.window->scripts.back(),
              restarts_stopped_script({.code = 3}, engine_log_hint(f.app.facts())));
    EXPECT_NE(f.shell.window->scripts.back().find("(exit code 3)"), std::string::npos);
    EXPECT_FALSE(f.app.engine_port());
    // A hidden window stays hidden through it all.
    EXPECT_FALSE(f.shell.window->visible);
    EXPECT_THAT(only(f.log, {"window.show", "window.focus"}), ElementsAre());

    // The engine's own pages cannot ask for a restart; our page can, and the
    // budget is full again.
    EXPECT_NE(ask(f, second_entry, "shell.restart_engine").find("not allowed"), std::string::npos);
    EXPECT_EQ(f.spawner.spawns, 3);
    EXPECT_EQ(ask(f, splash_page_url(), "shell.restart_engine"), R"({"ok":null})");
    f.run_background();
    ASSERT_EQ(f.spawner.spawns, 4);
    EXPECT_EQ(f.shell.window->scripts.back(), restarting_script());
    hand_off_and_end(f);
    EXPECT_THAT(delays(f.shell), ElementsAre(1000));
}

TEST(Setup, RestartAskedForEndsAnEngineThatNeverAnsweredAndReplacesAWaitingRestart) {
    fakes::FakeApp never_answered;
    ASSERT_TRUE(run_setup(never_answered.app, {}, fakes::recorded_tasks(never_answered)));
    const EngineLaunch first = never_answered.watched;
    ASSERT_TRUE(never_answered.app.restart_engine());
    const std::string spawn = "spawn " + never_answered.spawner.program;
    // The page says so at once; the old engine's end comes off the UI
    // thread, and only then the new one.
    EXPECT_EQ(never_answered.shell.window->scripts.back(), restarting_script());
    EXPECT_THAT(only(never_answered.log, {"process.ask_to_end", "spawn"}), ElementsAre(spawn));
    EXPECT_EQ(never_answered.run_background(), 1u);
    EXPECT_THAT(only(never_answered.log, {"process.ask_to_end", "spawn"}),
                ElementsAre(spawn, "process.ask_to_end 4242", spawn));
    EXPECT_TRUE(first.entry->closed());  // its watch hands nothing over any more
    EXPECT_NE(never_answered.watched.token, first.token);

    fakes::FakeApp waiting;
    ASSERT_TRUE(run_setup(waiting.app, {}, fakes::recorded_tasks(waiting)));
    hand_off_and_end(waiting);
    ASSERT_TRUE(waiting.app.restart_engine());
    waiting.run_background();
    EXPECT_EQ(waiting.spawner.spawns, 2);
    waiting.shell.run_delayed();  // the restart that waited is moot now
    EXPECT_EQ(waiting.spawner.spawns, 2);
}

// The web view lost the hand-off under way (its process ended during the
// entry request): the token may be spent, so the engine starts again with a
// new one, and the window is handed over to that. Any other lost address,
// and the entry of an engine that has ended already, the window loads again
// itself or leaves to the engine's own restart.
TEST(Setup, AHandOffTheWebViewLostStartsTheEngineAgainWithANewToken) {
    fakes::FakeApp f;
    ASSERT_TRUE(run_setup(f.app, {}, fakes::recorded_tasks(f)));
    const EngineLaunch first = f.watched;
    const std::string spent = entry_address(first.port, first.token);
    ASSERT_TRUE(first.entry->enter(spent));
    ASSERT_TRUE(f.shell.window->on_lost_navigation);
    EXPECT_FALSE(f.shell.window->on_lost_navigation(splash_page_url()));
    EXPECT_FALSE(f.shell.window->on_lost_navigation(spent + "x"));
    EXPECT_EQ(f.spawner.spawns, 1);

    f.ports.taken.insert(first.port);  // the old engine's, until it has ended
    EXPECT_TRUE(f.shell.window->on_lost_navigation(spent));
    EXPECT_THAT(delays(f.shell), ElementsAre(1000));
    EXPECT_EQ(f.spawner.spawns, 1);  // not inside the web view's own callback
    f.shell.run_delayed();
    EXPECT_EQ(f.run_background(), 1u);  // the old engine's end, off the UI thread
    ASSERT_EQ(f.spawner.spawns, 2);
    EXPECT_THAT(only(f.log, {"process.ask_to_end"}), ElementsAre("process.ask_to_end 4242"));
    const EngineLaunch second = f.watched;
    EXPECT_NE(second.token, first.token);
    EXPECT_TRUE(first.entry->closed());
    EXPECT_EQ(f.shell.window->scripts.back(), restarting_script());
    // Never the spent address again: the new engine's entry, and only that.
    EXPECT_THAT(f.shell.window->navigations, ElementsAre(spent));
    ASSERT_TRUE(second.entry->enter(entry_address(second.port, second.token)));
    EXPECT_FALSE(f.shell.window->on_navigate({.url = spent, .main_frame = true, .by_shell = true}));
    // Nor is the restart budget spent: an engine's own end still waits 1 s.
    f.spawner.engine.exit_code = 3;
    f.spawner.end_engine();
    EXPECT_THAT(delays(f.shell), ElementsAre(1000));

    // The entry of an engine that has ended: its own restart hands over.
    EXPECT_FALSE(f.shell.window->on_lost_navigation(entry_address(second.port, second.token)));
    EXPECT_EQ(f.spawner.spawns, 2);
}

// A web view that fails at every hand-off does not start the engine over
// and over: the third loss in a short time leaves the choice to the user,
// whose "Restart" starts afresh.
TEST(Setup, HandOffsLostAgainAndAgainStopAtOurPageWithItsButtons) {
    fakes::FakeApp f;
    ASSERT_TRUE(run_setup(f.app, {}, fakes::recorded_tasks(f)));
    for (int lost = 1; lost <= 3; ++lost) {
        const std::string entry = entry_address(f.watched.port, f.watched.token);
        ASSERT_TRUE(f.watched.entry->enter(entry));
        EXPECT_TRUE(f.shell.window->on_lost_navigation(entry)) << lost;
        f.shell.run_delayed();
        f.run_background();
    }
    EXPECT_EQ(f.spawner.spawns, 3);
    EXPECT_TRUE(f.watched.entry->closed());
    EXPECT_EQ(f.shell.window->scripts.back(), hand_off_lost_script(engine_log_hint(f.app.facts())));
    EXPECT_EQ(ask(f, splash_page_url(), "shell.restart_engine"), R"({"ok":null})");
    f.run_background();
    EXPECT_EQ(f.spawner.spawns, 4);
}

TEST(Setup, QuitWhileARestartWaitsStartsNoEngine) {
    fakes::FakeApp f;
    ASSERT_TRUE(run_setup(f.app, {}, fakes::recorded_tasks(f)));
    hand_off_and_end(f);
    ASSERT_EQ(f.shell.delayed.size(), 1u);
    stop_engine(f.app);
    f.shell.run_delayed();
    EXPECT_EQ(f.spawner.spawns, 1);
    f.app.restart_engine();  // nor does a click on our page after it
    f.run_background();
    EXPECT_EQ(f.spawner.spawns, 1);
}

TEST(ShowMainWindow, ShowsRestoresFocusesEvenWhenARequestFails) {
    fakes::FakeApp f;
    show_main_window(f.app);  // no window yet: nothing
    EXPECT_TRUE(f.log.empty());
    ASSERT_TRUE(run_setup(f.app, {.start_minimized = true}, fakes::recorded_tasks(f)));
    f.log.clear();
    f.shell.window->fail_requests = true;
    show_main_window(f.app);
    EXPECT_THAT(f.log, ElementsAre("window.leave error page", "window.show", "window.unminimize",
                                   "window.focus"));
}

// Gives a test its own folder, named after the test, and removes it before and after. A marker
// left by an aborted run would otherwise make the first-run step skip its work.
class FirstRun : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("tamri-first-run-" +
               std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path marker() const { return dir / "com.kestrova.ai.desktop" / "first-run.done"; }
    std::string data_dir() const { return (dir / "com.kestrova.ai.desktop").string(); }
    // A missing file reads as an empty string, so comparing with "1" also checks that the marker
    // exists.
    std::string read_marker() const {
        std::ifstream in(marker(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    fs::path dir;
    // Must stay declared before autostart, which is built from it: members are initialised in
    // order of declaration.
    fakes::Log log;
    fakes::FakeAutostart autostart{log};
};

TEST_F(FirstRun, TheEngineIsLaunchedAsSoonAsTheWindowExistsAheadOfIt) {
    fakes::FakeApp f;
    // Uses the services of f but adds a data folder, so that the first-run step has a place for
    // its marker and autostart.enable shows up in the log.
    App app(f.app.services(), AppFacts{.executable_path = fakes::kFakeExecutablePath,
                                       .data_dir = data_dir(),
                                       .process_id = 77,
                                       .engine_file_name = "tamri-engine"});
    ASSERT_TRUE(run_setup(app, {}, fakes::recorded_tasks(f)));
    // The engine and its watcher ahead of the first-run step; the window's
    // content (the slow part of a web view's start) after them, and ahead
    // of the tray.
    EXPECT_THAT(only(f.log, {"create_window", "spawn", "autostart.enable", "watcher",
                             "window.start_content", "tray.build_icon"}),
                ElementsAre("create_window main", std::string("spawn ") + fakes::kFakeEnginePath,
                            "watcher 47821 started", "autostart.enable", "window.start_content",
                            "tray.build_icon"));
    EXPECT_EQ(read_marker(), "1");
}

// The marker decides, not the present setting: while it exists the step changes nothing, so a
// user's "off" survives the next start. The second argument is true for a packaged install.
TEST_F(FirstRun, TurnsStartAtSignInOnOnceAndWritesTheMarker) {
    first_run_step(data_dir(), false, autostart);
    EXPECT_TRUE(autostart.on);
    EXPECT_EQ(read_marker(), "1");

    autostart.on = false;  // the user turned it off in the tray
    first_run_step(data_dir(), false, autostart);
    EXPECT_FALSE(autostart.on);

    fs::remove(marker());  // a deleted marker: on again, marker again
    first_run_step(data_dir(), false, autostart);
    EXPECT_TRUE(autostart.on);
    EXPECT_EQ(read_marker(), "1");
}

TEST_F(FirstRun, RefusedEnableStillWritesTheMarkerAndPackagedDoesNothing) {
    autostart.refuse_enable = true;
    first_run_step(data_dir(), false, autostart);
    EXPECT_EQ(read_marker(), "1");

    // Removes the marker and its folder, so that the check below shows whether the packaged call
    // wrote anything.
    fs::remove_all(dir);
    first_run_step(data_dir(), true, autostart);
    EXPECT_FALSE(fs::exists(dir));
    first_run_step(std::nullopt, false, autostart);
    // The one line comes from the refused attempt; neither the packaged call nor the one without a
    // data folder reached autostart.
    EXPECT_EQ(std::count(log.begin(), log.end(), "autostart.enable"), 1);
}

TEST_F(FirstRun, DataFolderWithNonAsciiLettersIsTheFolderThatIsWritten) {
    // The folder as the system would report it for a user named with
    // letters outside ASCII; the marker must land in exactly that folder.
    const std::string user = "Zo\xC3\xAB \xCE\xA3\xE5\xA4\xA9";
    // The same name written a second way, as code points here and as UTF-8 bytes above: C3 AB is
    // U+00EB, for example. If the step read the bytes in another encoding, the marker would land
    // elsewhere and the read below would come back empty.
    const fs::path folder = dir / fs::path(u8"Zo\u00EB \u03A3\u5929") / "com.kestrova.ai.desktop";
    first_run_step(path_text(dir) + "/" + user + "/com.kestrova.ai.desktop", false, autostart);
    std::ifstream in(folder / "first-run.done", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "1");
}

TEST_F(FirstRun, WithoutAMarkerStartAtSignInIsLeftAsTheUserSetIt) {
    // The data "folder" is a file: creating it and writing the marker fail.
    // Turning start at sign-in on would then happen at every start, over
    // the user's "off".
    fs::create_directories(dir);
    std::ofstream(dir / "com.kestrova.ai.desktop") << "x";
    first_run_step(data_dir(), false, autostart);
    first_run_step(data_dir(), false, autostart);
    // No enable in two calls means that the marker has to be written successfully before autostart
    // is touched.
    EXPECT_EQ(std::count(log.begin(), log.end(), "autostart.enable"), 0);
    EXPECT_FALSE(autostart.on);

    // Anything named like the marker counts, a folder too.
    fs::remove_all(dir);
    // This makes first-run.done itself a folder, so the step has to test for existence and not for
    // a readable file holding "1".
    fs::create_directories(marker());
    first_run_step(data_dir(), false, autostart);
    EXPECT_EQ(std::count(log.begin(), log.end(), "autostart.enable"), 0);
}

}  // namespace
}  // namespace tamri
