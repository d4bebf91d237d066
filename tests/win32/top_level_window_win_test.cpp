// A window of the shell as the system shows, minimises and hides it, and
// what its content is told each time: a web view left drawing in a hidden
// window (the start at sign-in) keeps rendering at full rate.
#include "platform/windows/top_level_window_win.h"

#include <gtest/gtest.h>

#include <vector>

namespace tamri {
namespace {

class ProbeWindow final : public win::TopLevelWindow {
  public:
    ProbeWindow() : TopLevelWindow("probe", nullptr) {}
    Result<void> create() {
        return create_native(WindowSpec{.label = "probe",
                                        .title = "Probe",
                                        .width = 400,
                                        .height = 300,
                                        .min_width = 200,
                                        .min_height = 150,
                                        .visible = false});
    }
    HWND native() const { return hwnd(); }
    Result<void> navigate(std::string) override { return {}; }
    Result<void> eval_script(std::string) override { return {}; }

    std::vector<bool> told;

  private:
    void on_showing_changed(bool showing) override { told.push_back(showing); }
};

TEST(TopLevelWindowWin, TellsItsContentEachTimeItComesOnOrLeavesTheScreen) {
    ProbeWindow window;
    ASSERT_TRUE(window.create());
    EXPECT_TRUE(window.told.empty()) << "created hidden";

    struct Step {
        const char* name;
        int show_command;
        std::vector<bool> told;  // since the step before
    };
    const Step steps[] = {
        {"shown", SW_SHOW, {true}},
        {"shown again", SW_SHOW, {}},
        {"minimised", SW_MINIMIZE, {false}},
        {"restored", SW_RESTORE, {true}},
        {"hidden", SW_HIDE, {false}},
        {"shown from the tray", SW_SHOW, {true}},
        {"maximised", SW_MAXIMIZE, {}},
        {"minimised, then hidden", SW_MINIMIZE, {false}},
        {"hidden while minimised", SW_HIDE, {}},
    };
    for (const Step& step : steps) {
        window.told.clear();
        ShowWindow(window.native(), step.show_command);
        EXPECT_EQ(window.told, step.told) << step.name;
    }
}

// Closed to the tray and shown again, the window keeps where the user left
// it: its normal rectangle, and maximised over it when it was.
TEST(TopLevelWindowWin, ShownAgainAfterHidingItKeepsItsPlace) {
    for (const bool maximised : {false, true}) {
        SCOPED_TRACE(maximised ? "maximised" : "normal");
        ProbeWindow window;
        ASSERT_TRUE(window.create());
        ASSERT_TRUE(window.show());
        SetWindowPos(window.native(), nullptr, 130, 90, 520, 410, SWP_NOZORDER | SWP_NOACTIVATE);
        if (maximised) ShowWindow(window.native(), SW_MAXIMIZE);
        WINDOWPLACEMENT before{.length = sizeof(WINDOWPLACEMENT)};
        ASSERT_TRUE(GetWindowPlacement(window.native(), &before));

        ASSERT_TRUE(window.hide());
        EXPECT_FALSE(IsWindowVisible(window.native()));
        ASSERT_TRUE(window.show());

        WINDOWPLACEMENT after{.length = sizeof(WINDOWPLACEMENT)};
        ASSERT_TRUE(GetWindowPlacement(window.native(), &after));
        EXPECT_TRUE(EqualRect(&after.rcNormalPosition, &before.rcNormalPosition));
        EXPECT_EQ(after.rcNormalPosition.left, 130);
        EXPECT_EQ(after.rcNormalPosition.right - after.rcNormalPosition.left, 520);
        EXPECT_EQ(IsZoomed(window.native()) != FALSE, maximised);
    }
}

}  // namespace
}  // namespace tamri
