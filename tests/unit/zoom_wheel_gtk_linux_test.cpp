/*
 * Feeds hand-made GDK scroll events to ctrl_wheel_zoom_steps and compares its answer to each one.
 * The events of a case share one ZoomWheel, so fractions add up across them. An empty answer means
 * the event is no zoom, while 0 means it was taken but completed no notch.
 */
#include "platform/linux/zoom_wheel_gtk.h"

#include <gtest/gtest.h>

#include <vector>

namespace tamri {
namespace {

// Scroll events as GDK hands them to the web view's handler.
GdkEventScroll scroll(GdkScrollDirection direction, double delta_y = 0,
                      guint state = GDK_CONTROL_MASK, bool is_stop = false) {
    // Value-initialised, so the fields not set below are zero or null.
    GdkEventScroll event{};
    event.type = GDK_SCROLL;
    event.direction = direction;
    event.delta_y = delta_y;
    event.state = state;
    event.is_stop = is_stop;
    return event;
}

GdkEventScroll smooth(double delta_y, guint state = GDK_CONTROL_MASK) {
    return scroll(GDK_SCROLL_SMOOTH, delta_y, state);
}

TEST(ZoomWheelGtk, ATouchpadStrokeZoomsOneStepPerNotchNotPerEvent) {
    struct Case {
        const char* name;
        std::vector<GdkEventScroll> events;
        std::vector<std::optional<int>> steps;  // one answer per event
    };
    // Without this event between them, 0.5 and 0.6 would add up to 1.1 and zoom out by one step.
    const GdkEventScroll stop = scroll(GDK_SCROLL_SMOOTH, 0, GDK_CONTROL_MASK, true);
    // In the four-event stroke the sum runs 0.3, 0.6, 0.9, 1.2, so only the last event answers 1.
    // In the case without Ctrl, the middle event also clears the first 0.6; otherwise the third
    // would complete a notch.
    const Case cases[] = {
        {"a wheel's notches",
         {scroll(GDK_SCROLL_UP), scroll(GDK_SCROLL_UP), scroll(GDK_SCROLL_DOWN)},
         {1, 1, -1}},
        {"a smooth wheel's notch", {smooth(-1.0)}, {1}},
        {"a touchpad's stroke of four events",
         {smooth(-0.3), smooth(-0.3), smooth(-0.3), smooth(-0.3)},
         {0, 0, 0, 1}},
        {"a stroke that ends short, then another", {smooth(0.5), stop, smooth(0.6)}, {0, 0, 0}},
        {"without Ctrl the page scrolls, and the stroke starts again",
         {smooth(-0.6), smooth(-0.6, 0), smooth(-0.6)},
         {0, std::nullopt, 0}},
        {"Ctrl with Shift is not a zoom",
         {smooth(-1.0, GDK_CONTROL_MASK | GDK_SHIFT_MASK)},
         {std::nullopt}},
        {"locks do not count as modifiers",
         {smooth(-1.0, GDK_CONTROL_MASK | GDK_LOCK_MASK | GDK_MOD2_MASK)},
         {1}},
        {"sideways neither zooms nor scrolls", {scroll(GDK_SCROLL_LEFT)}, {0}},
    };
    for (const Case& c : cases) {
        // Starts each case without a fraction left over from the one before.
        ZoomWheel wheel;
        std::vector<std::optional<int>> steps;
        for (const GdkEventScroll& event : c.events)
            steps.push_back(ctrl_wheel_zoom_steps(wheel, event));
        EXPECT_EQ(steps, c.steps) << c.name;
    }
}

}  // namespace
}  // namespace tamri
