/*
 * Drives the tray icon and its menu through fakes: build_tray() or run_setup() fills the fake
 * icon, then the tests call its on_menu and on_event handlers as the platform would. Effects are
 * read from the menu items, the fake window, the fake autostart service and a shared log whose
 * order matters. Background work runs only when a test asks for it, which lets the quit test look
 * at the state before and after.
 */
#include "app/app_tray.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/setup.h"
#include "engine/engine_launch.h"
#include "engine/engine_slot.h"
#include "fakes/app_fakes.h"
#include "platform/tray.h"

namespace tamri {
namespace {

using ::testing::ElementsAre;

// Gives the items' texts in menu order, with a separator as "---", so one comparison covers
// wording, order and grouping.
std::vector<std::string> texts(fakes::FakeTray& tray) {
    std::vector<std::string> out;
    for (auto& item : tray.menu().items) out.push_back(item->text);
    return out;
}

TEST(Tray, BothMenuLayoutsAndTheIconAttributes) {
    fakes::FakeApp f;
    f.autostart.on = true;
    ASSERT_TRUE(build_tray(f.app, {}));
    EXPECT_THAT(texts(f.tray),
                ElementsAre("Open Lumeno AI", "Start when I sign in", "Check for updates", "---",
                            "Quit (stops missions and schedules)"));
    EXPECT_TRUE(f.tray.menu().items[1]->checked);
    EXPECT_EQ(f.tray.icon->id, "tamri");
    EXPECT_EQ(f.tray.icon->tooltip, "Lumeno AI");
    EXPECT_FALSE(f.tray.icon->menu_on_left_click);
    EXPECT_FALSE(f.tray.icon->icon_png.empty());
    // The name the installed icons carry in the hicolor theme.
    EXPECT_EQ(f.tray.icon->icon_name, "com.kestrova.ai.desktop");

    fakes::FakeApp packaged;
    // A packaged install whose autostart state cannot be read gets neither the autostart entry nor
    // the update entry.
    packaged.autostart.fail_query = true;
    ASSERT_TRUE(build_tray(packaged.app, {.packaged_install = true}));
    EXPECT_THAT(texts(packaged.tray),
                ElementsAre("Open Lumeno AI", "---", "Quit (stops missions and schedules)"));

    // The system's package manager brings the updates.
    fakes::FakeApp system_package;
    system_package.autostart.on = true;
    ASSERT_TRUE(build_tray(system_package.app, {.system_package = true}));
    EXPECT_THAT(texts(system_package.tray),
                ElementsAre("Open Lumeno AI", "Start when I sign in", "---",
                            "Quit (stops missions and schedules)"));
    EXPECT_TRUE(system_package.tray.menu().items[1]->checked);
}

TEST(Tray, MenuIdentifiersAreComparedExactly) {
    fakes::FakeApp f;
    // Gives quit an engine to stop; its process appears as 4242 in the log below.
    ASSERT_TRUE(launch_engine(f.app, 47821, "t"));
    ASSERT_TRUE(build_tray(f.app, {}));
    int update_checks = 0;
    f.app.set_update_check_starter([&] { ++update_checks; });
    auto& menu = f.tray.icon->on_menu;

    // Near misses: other case, a trailing space or line break, an empty name, a longer word. None
    // may act as "show", "quit" or "update".
    for (const char* other : {"Show", "show ", "quit\n", "", "updates"}) menu(other);
    EXPECT_TRUE(f.log.empty() || f.log.back() == "tray.build_icon");
    EXPECT_EQ(update_checks, 0);

    menu("update");
    menu("update");  // each click reaches the starter, which lets one run through at a time
    EXPECT_EQ(update_checks, 2);

    // Drops the entries from launching and building, so the exact comparisons below see only what
    // quit does.
    f.log.clear();
    menu("quit");
    // Nothing waits on the engine in the handler: its stop goes off the UI
    // thread, and the exit is asked for once the engine has ended.
    EXPECT_THAT(f.log, ElementsAre("post_after 1000 ms", "background"));
    // Runs the queued stop: the process is asked to end, waited for and closed, and only then is
    // the exit requested.
    f.run_background();
    EXPECT_THAT(f.log, ElementsAre("post_after 1000 ms", "background", "process.ask_to_end 4242",
                                   "process.wait 4242", "process.close 4242", "request_exit 0"));
}

TEST(Tray, OnlyTheReleaseOfALeftClickShowsTheWindow) {
    fakes::FakeApp f;
    // Started minimised, the window is hidden, so its becoming visible can only come from a tray
    // event.
    ASSERT_TRUE(run_setup(f.app, {.start_minimized = true}, fakes::recorded_tasks(f)));
    using K = TrayEvent::Kind;
    const TrayEvent ignored[] = {
        {K::kClick, MouseButton::kLeft, ButtonState::kDown},
        {K::kClick, MouseButton::kRight, ButtonState::kUp},
        {K::kClick, MouseButton::kMiddle, ButtonState::kUp},
        {K::kDoubleClick, MouseButton::kLeft, ButtonState::kUp},
        {K::kEnter, MouseButton::kLeft, ButtonState::kUp},
        {K::kMove, MouseButton::kLeft, ButtonState::kUp},
        {K::kLeave, MouseButton::kLeft, ButtonState::kUp},
    };
    for (const TrayEvent& e : ignored) f.tray.icon->on_event(e);
    EXPECT_FALSE(f.shell.window->visible);
    f.tray.icon->on_event({K::kClick, MouseButton::kLeft, ButtonState::kUp});
    EXPECT_TRUE(f.shell.window->visible);
}

TEST(Tray, ToggleSetsTheMarkFromWhatTheServiceReportsAfterwards) {
    fakes::FakeApp f;
    ASSERT_TRUE(build_tray(f.app, {}));
    // The same item is watched through all the clicks, so the mark has to change in place, without
    // a rebuilt menu.
    fakes::FakeMenuItem& item = *f.tray.menu().items[1];
    auto click = [&] { f.tray.icon->on_menu("autostart"); };

    click();  // off -> on
    EXPECT_TRUE(f.autostart.on);
    EXPECT_TRUE(item.checked);
    click();  // on -> off
    EXPECT_FALSE(f.autostart.on);
    EXPECT_FALSE(item.checked);

    // Autostart is off at this point, so the click tries to turn it on.
    f.autostart.refuse_enable = true;  // refused: the second query says off
    click();
    EXPECT_FALSE(item.checked);

    f.autostart.refuse_enable = false;
    // With no answer from the query, the mark cannot come from the service; it shows the state the
    // click aimed for.
    f.autostart.fail_query = true;  // unknown state: turn it on, show the target
    click();
    EXPECT_TRUE(f.autostart.on);
    EXPECT_TRUE(item.checked);
}

}  // namespace
}  // namespace tamri
