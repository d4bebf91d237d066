// The Win32 window's place, for real: restored from the spec when the window
// is made, maximised as it is first shown with its normal rectangle behind,
// and reported when it changes.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platform/windows/top_level_window_win.h"

namespace tamri::win {
namespace {

// Reports outlive the window's own part, which reports a pending change as it
// goes: a base listed first is destroyed last.
struct Reports {
    std::vector<WindowPlace> reported;
};

class PlaceWindow final : public Reports, public TopLevelWindow {
  public:
    explicit PlaceWindow(std::optional<WindowPlace> place) : TopLevelWindow("main", nullptr) {
        WindowSpec spec{
            .label = "main",
            .title = "Lumeno AI",
            .width = 1000,
            .height = 640,
            .min_width = 900,
            .min_height = 600,
            .place = place,
            .on_place_changed = [this](const WindowPlace& p) { reported.push_back(p); }};
        created = create_native(spec);
    }
    Result<void> navigate(std::string) override { return {}; }
    Result<void> eval_script(std::string) override { return {}; }

    WindowPlace now() const {
        WINDOWPLACEMENT wp{};
        wp.length = sizeof wp;
        GetWindowPlacement(hwnd(), &wp);
        const RECT& r = wp.rcNormalPosition;
        return {{r.left, r.top, r.right - r.left, r.bottom - r.top}, IsZoomed(hwnd()) != FALSE};
    }
    HWND handle() const { return hwnd(); }

    Result<void> created;
};

// Dispatches messages until `done`, within a limit that only ends a hung test.
template <class F>
bool pump_until(F done) {
    const ULONGLONG limit = GetTickCount64() + 20000;
    while (!done() && GetTickCount64() < limit) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        if (!done()) MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
    return done();
}

TEST(WindowPlaceWin, ARestoredWindowComesBackThereAndMaximisedOverItsNormalRectangle) {
    const WindowPlace saved{{200, 120, 1000, 700}, false};
    PlaceWindow plain(saved);
    ASSERT_TRUE(plain.created);
    EXPECT_EQ(plain.now(), saved);
    EXPECT_FALSE(plain.is_visible());

    const WindowPlace maximised{{200, 120, 1000, 700}, true};
    PlaceWindow window(maximised);
    ASSERT_TRUE(window.created);
    EXPECT_FALSE(window.is_visible());  // started minimised: placed, not shown
    EXPECT_TRUE(window.reported.empty());
    ASSERT_TRUE(window.show());
    EXPECT_EQ(window.now(), maximised);
    ASSERT_TRUE(pump_until([&] { return !window.reported.empty(); }));
    EXPECT_EQ(window.reported.back(), maximised);
}

TEST(WindowPlaceWin, APlaceNoMonitorShowsGivesTheDefault) {
    PlaceWindow fresh(std::nullopt);
    ASSERT_TRUE(fresh.created);
    const WindowPlace off_screen{{-30000, 20000, 1000, 700}, true};
    PlaceWindow window(off_screen);
    ASSERT_TRUE(window.created);
    EXPECT_EQ(window.now().normal.width, fresh.now().normal.width);
    EXPECT_EQ(window.now().normal.height, fresh.now().normal.height);
    ASSERT_TRUE(window.show());
    EXPECT_FALSE(window.now().maximized);
}

TEST(WindowPlaceWin, AMoveIsReportedOnceSettledAndAtOnceWhenTheWindowHides) {
    PlaceWindow window(WindowPlace{{200, 120, 1000, 700}, false});
    ASSERT_TRUE(window.created);
    ASSERT_TRUE(window.show());
    ASSERT_TRUE(pump_until([&] { return !window.reported.empty(); }));

    window.reported.clear();
    SetWindowPos(window.handle(), nullptr, 260, 140, 1100, 720, SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_TRUE(pump_until([&] { return !window.reported.empty(); }));
    EXPECT_EQ(window.reported.back(), (WindowPlace{{260, 140, 1100, 720}, false}));

    window.reported.clear();
    SetWindowPos(window.handle(), nullptr, 300, 150, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_TRUE(window.hide());  // before the timer: hiding reports it
    ASSERT_EQ(window.reported.size(), 1u);
    EXPECT_EQ(window.reported.back(), (WindowPlace{{300, 150, 1100, 720}, false}));
}

}  // namespace
}  // namespace tamri::win
