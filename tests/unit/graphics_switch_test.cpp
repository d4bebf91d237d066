/*
 * Tests the change to safe graphics while the program runs. Depending on the shell, the web views
 * are made anew in the same process, or the run ends with arguments kept for starting again. The
 * fake app's log records what was done in order, so comparing it whole also shows that a refused
 * switch added nothing.
 */
#include "app/graphics_switch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/app_fakes.h"
#include "platform/portable/graphics_watch.h"

namespace tamri {
namespace {

using Log = std::vector<std::string>;

struct GraphicsSwitchTest : ::testing::Test {
    GraphicsSwitchTest() {
        // run_setup is not called here, so the window whose visibility decides on "--minimized" is
        // put in place by hand.
        f.shell.window = std::make_unique<fakes::FakeWindow>(
            f.log, WindowSpec{.label = "main", .title = "Lumeno AI"}, nullptr, nullptr);
    }
    fakes::FakeApp f;
};

TEST_F(GraphicsSwitchTest, InProcessTheWebViewsAreMadeAnewOnce) {
    EXPECT_TRUE(
        switch_to_safe_graphics(f.app, kSafeGraphicsFromRecoveryPage, GraphicsSwitch::on_request));
    EXPECT_EQ(f.app.graphics_mode(), GraphicsMode::kSafe);
    EXPECT_FALSE(f.app.ending());
    EXPECT_EQ(f.app.start_again(), std::nullopt);
    // Already safe: nothing more to switch to.
    EXPECT_FALSE(switch_to_safe_graphics(f.app, kSafeGraphicsAskedFor, GraphicsSwitch::on_request));
    EXPECT_EQ(f.log, Log{"switch to safe graphics"});
}

// Where the mode is set up per process, the run ends (the engine first, here
// none) and the program is to start again, hidden if the window is.
TEST_F(GraphicsSwitchTest, ElsewhereTheRunEndsToStartAgain) {
    f.shell.switches_in_process = false;
    f.shell.window->visible = false;
    EXPECT_TRUE(switch_to_safe_graphics(f.app, kSafeGraphicsAskedFor, GraphicsSwitch::on_request));
    EXPECT_TRUE(f.app.ending());
    EXPECT_EQ(f.app.start_again(), (std::vector<std::string>{"--minimized"}));
    EXPECT_EQ(f.shell.exit_code, 0);
    EXPECT_EQ(f.log, (Log{"switch to safe graphics", "request_exit 0"}));
    EXPECT_FALSE(switch_to_safe_graphics(f.app, kSafeGraphicsAskedFor, GraphicsSwitch::on_request));
}

// A switch by_itself is refused with the same fixture in which on_request succeeds above, and the
// refusal leaves the mode and the log untouched.
TEST_F(GraphicsSwitchTest, NeverByItselfWithoutAPlaceToKeepIt) {
    EXPECT_FALSE(
        switch_to_safe_graphics(f.app, kProcessFailedTwiceReason, GraphicsSwitch::by_itself));
    EXPECT_EQ(f.app.graphics_mode(), GraphicsMode::kDefault);
    EXPECT_TRUE(f.log.empty());
}

TEST(GraphicsSwitchArguments, KeepTheStartsOwnButNotItsGraphicsChoiceOrWindowState) {
    using Args = std::vector<std::string>;
    struct Case {
        Args given;
        bool hidden;
        Args expected;
    };
    // A given "--minimized" is dropped whatever the case, and one is added back if the window is
    // hidden now, so two given become one. Matching is exact: "--Minimized" and
    // "--safe-graphics=1" pass through like other arguments.
    const Case cases[] = {
        {{}, false, {}},
        {{}, true, {"--minimized"}},
        {{"--minimized", "--no-safe-graphics", "x"}, false, {"x"}},
        {{"--safe-graphics", "--minimized", "--minimized"}, true, {"--minimized"}},
        {{"--Minimized", "--safe-graphics=1"}, false, {"--Minimized", "--safe-graphics=1"}},
    };
    for (const Case& c : cases) EXPECT_EQ(start_again_arguments(c.given, c.hidden), c.expected);
}

}  // namespace
}  // namespace tamri
