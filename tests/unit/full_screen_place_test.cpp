/*
 * Tests full-screen handling in two parts. The step to take comes from three flags alone: whether
 * the page wants full screen, whether the window has it and whether the window is shown. The place
 * to remember needs state, so its holder is driven in order through entered, to_keep and left.
 */
#include "platform/portable/full_screen_place.h"

#include <gtest/gtest.h>

namespace tamri {
namespace {

TEST(FullScreenPlace, TheWindowFollowsThePageOnlyWhileItIsOnTheScreen) {
    struct Case {
        const char* name;
        bool page;
        bool window;
        bool shown;
        FullScreenStep expected;
    };
    // Being hidden bars only entering: a page that asks is told to leave again, while a window
    // still in full screen leaves it either way.
    const Case cases[] = {
        {"the page asks", true, false, true, FullScreenStep::enter},
        {"told again", true, true, true, FullScreenStep::none},
        {"the page leaves", false, true, true, FullScreenStep::leave},
        {"left already (hidden, then the page's own event)", false, false, false,
         FullScreenStep::none},
        {"nothing changed", false, false, true, FullScreenStep::none},
        {"the page asks while hidden or minimised", true, false, false,
         FullScreenStep::ask_page_to_leave},
        {"the page leaves while hidden", false, true, false, FullScreenStep::leave},
    };
    for (const Case& c : cases)
        EXPECT_EQ(full_screen_step(c.page, c.window, c.shown), c.expected) << c.name;
}

TEST(FullScreenPlace, ThePlaceKeptIsTheOneBeforeFullScreenUntilItEnds) {
    const WindowPlace normal{{200, 120, 1000, 700}, false};
    const WindowPlace maximised{{200, 120, 1000, 700}, true};
    const WindowPlace screen{{0, 0, 1920, 1080}, false};
    FullScreenPlace place;
    EXPECT_EQ(place.to_keep(normal), normal);
    EXPECT_EQ(place.left(), std::nullopt);  // never entered: nothing to go back to

    // Both rounds use one holder, so the maximised round also shows that left() let go of the
    // normal place; otherwise its entered would be ignored like the repeated one below.
    for (const WindowPlace& before : {normal, maximised}) {
        place.entered(before);
        EXPECT_EQ(place.to_keep(screen), before);
        place.entered(screen);  // another element, the window at the screen's size
        EXPECT_EQ(place.to_keep(screen), before);
        EXPECT_EQ(place.left(), before);
        EXPECT_FALSE(place.active());
        EXPECT_EQ(place.to_keep(screen), screen);  // moves after it are the user's
        EXPECT_EQ(place.left(), std::nullopt);
    }
}

}  // namespace
}  // namespace tamri
