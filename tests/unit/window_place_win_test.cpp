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
    using TopLevelWindow::follow_page_full_screen;
    using TopLevelWindow::full_screen;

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

RECT rect_of(HWND hwnd) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    return r;
}

MONITORINFO monitor_of(HWND hwnd) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &info);
    return info;
}

bool framed(HWND hwnd) {
    const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
    return (style & WS_CAPTION) == WS_CAPTION && (style & WS_THICKFRAME);
}

bool same(const RECT& a, const RECT& b) {
    return EqualRect(&a, &b) != FALSE;
}

// Where a window is as its place says: its rectangle when normal; maximised
// over the work area when maximised (Wine without a window manager does not
// size a window maximised before it was first shown, so that rectangle is
// not the one to compare with).
void expect_back(PlaceWindow& window, const WindowPlace& saved, const RECT& normal) {
    const HWND hwnd = window.handle();
    EXPECT_TRUE(framed(hwnd));
    EXPECT_EQ(window.now(), saved);
    EXPECT_EQ(IsZoomed(hwnd) != FALSE, saved.maximized);
    const RECT r = rect_of(hwnd);
    if (!saved.maximized) {
        EXPECT_TRUE(same(r, normal));
    } else {
        RECT covered{};
        const RECT work = monitor_of(hwnd).rcWork;
        EXPECT_TRUE(IntersectRect(&covered, &r, &work) && same(covered, work));
    }
}

TEST(WindowPlaceWin, FullScreenCoversTheMonitorAndGivesBackTheExactPlaceItKeptMeanwhile) {
    for (const bool maximised : {false, true}) {
        SCOPED_TRACE(maximised ? "maximised" : "normal");
        const WindowPlace saved{{200, 120, 1000, 700}, maximised};
        PlaceWindow window(saved);
        ASSERT_TRUE(window.created);
        ASSERT_TRUE(window.show());
        ASSERT_TRUE(pump_until([&] { return !window.reported.empty(); }));
        const HWND hwnd = window.handle();
        const RECT normal = rect_of(hwnd);
        const RECT monitor = monitor_of(hwnd).rcMonitor;

        window.reported.clear();
        EXPECT_FALSE(window.follow_page_full_screen(true));
        EXPECT_TRUE(same(rect_of(hwnd), monitor));
        EXPECT_FALSE(framed(hwnd));
        // The resize to the screen's size is reported as the place before it.
        ASSERT_TRUE(pump_until([&] { return !window.reported.empty(); }));
        EXPECT_EQ(window.reported.back(), saved);
        EXPECT_TRUE(same(rect_of(hwnd), monitor));

        // Told again (another element): nothing moves, the first place stays.
        EXPECT_FALSE(window.follow_page_full_screen(true));
        EXPECT_TRUE(same(rect_of(hwnd), monitor));

        window.reported.clear();
        EXPECT_FALSE(window.follow_page_full_screen(false));
        expect_back(window, saved, normal);
        ASSERT_TRUE(pump_until([&] { return !window.reported.empty(); }));
        EXPECT_EQ(window.reported.back(), saved);

        // Hidden while full screen: reported, and back as before when shown.
        window.follow_page_full_screen(true);
        ASSERT_TRUE(window.full_screen());
        window.reported.clear();
        ASSERT_TRUE(window.hide());
        EXPECT_FALSE(window.full_screen());
        ASSERT_TRUE(pump_until([&] { return !window.reported.empty(); }));
        EXPECT_EQ(window.reported.back(), saved);
        ASSERT_TRUE(window.show());
        expect_back(window, saved, normal);

        // A page cannot take a hidden window full screen: it is asked to leave.
        ASSERT_TRUE(window.hide());
        EXPECT_TRUE(window.follow_page_full_screen(true));
        EXPECT_FALSE(window.full_screen());
        EXPECT_FALSE(window.is_visible());
    }
}

}  // namespace
}  // namespace tamri::win
