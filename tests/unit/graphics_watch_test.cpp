/*
 * Tests the watch that decides when to give up default graphics: after two early process failures,
 * or when the splash page is loaded and shown but reports no paint in time. Scripted steps with
 * made-up times are played against a new watch, and the reasons it returns are compared together
 * with the step they came at. The watch is told the time in its calls, so a deadline passes only
 * when a check with a late enough time is played.
 */
#include "platform/portable/graphics_watch.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <vector>

namespace tamri {
namespace {

using namespace std::chrono_literals;
using Clock = GraphicsWatch::Clock;

// Each value stands for one call on the watch; only failed and check can bring back a reason to
// switch.
enum class Ev { failed, loaded, left, shown, hidden, painted, check };
struct Step {
    std::chrono::milliseconds at;  // since the start
    Ev event;
};

// Plays the steps against a watch and returns each reason it gave, with
// the step it came at.
std::vector<std::pair<int, std::string_view>> play(GraphicsMode mode,
                                                   const std::vector<Step>& steps) {
    // The clock is read once, as a base. Later times are this plus the step's offset, so waits of
    // minutes are played without sleeping.
    const Clock::time_point start = Clock::now();
    GraphicsWatch watch(mode, start);
    std::vector<std::pair<int, std::string_view>> fired;
    int n = 0;
    for (const Step& s : steps) {
        const Clock::time_point now = start + s.at;
        std::optional<std::string_view> why;
        switch (s.event) {
            case Ev::failed:
                why = watch.process_failed(now);
                break;
            case Ev::loaded:
                watch.splash_loaded(now);
                break;
            case Ev::left:
                watch.splash_left();
                break;
            case Ev::shown:
                watch.window_shown(now);
                break;
            case Ev::hidden:
                watch.window_hidden();
                break;
            case Ev::painted:
                watch.splash_painted();
                break;
            case Ev::check:
                why = watch.check_paint(now);
                break;
        }
        // The number kept is the step's index from zero: {3, blank} means that the fourth step
        // gave the reason.
        if (why) fired.emplace_back(n, *why);
        ++n;
    }
    return fired;
}

TEST(GraphicsWatch, SwitchesOnceForTwoEarlyFailuresOrASplashThatPaintsNothing) {
    using Fired = std::vector<std::pair<int, std::string_view>>;
    const std::string_view failed = kProcessFailedTwiceReason;
    const std::string_view blank = kSplashPaintedNothingReason;
    struct Case {
        const char* name;
        std::vector<Step> steps;
        Fired fired;
    };
    // Both limits are tried at their edge. A second failure at 59 s counts and one at 60 s does
    // not. A splash loaded at 2 s in a shown window runs out at 2 + 15 = 17 s, so the check at
    // 16999 ms is still silent. Hiding drops the time already waited: shown again at 30 s, the
    // wait ends at 45 s, whereas resuming the 6 s left over would have fired at the 44 s check.
    const Case cases[] = {
        {"one failure", {{5s, Ev::failed}}, {}},
        {"two failures in the first minute", {{5s, Ev::failed}, {59s, Ev::failed}}, {{1, failed}}},
        {"the second on the minute", {{5s, Ev::failed}, {60s, Ev::failed}}, {}},
        {"both late", {{61s, Ev::failed}, {62s, Ev::failed}}, {}},
        {"never twice", {{1s, Ev::failed}, {2s, Ev::failed}, {3s, Ev::failed}}, {{1, failed}}},
        {"painted in time",
         {{1s, Ev::shown}, {2s, Ev::loaded}, {3s, Ev::painted}, {30s, Ev::check}},
         {}},
        {"nothing painted: 15 s after the load",
         {{1s, Ev::shown}, {2s, Ev::loaded}, {16999ms, Ev::check}, {17s, Ev::check}},
         {{3, blank}}},
        {"a hidden start waits from the first show",
         {{1s, Ev::loaded},
          {100s, Ev::check},
          {200s, Ev::shown},
          {214s, Ev::check},
          {215s, Ev::check}},
         {{4, blank}}},
        {"hidden during the wait: it starts anew when shown",
         {{0s, Ev::shown},
          {1s, Ev::loaded},
          {10s, Ev::hidden},
          {20s, Ev::check},
          {30s, Ev::shown},
          {44s, Ev::check},
          {45s, Ev::check}},
         {{6, blank}}},
        {"the splash left before it painted (the engine's page came)",
         {{0s, Ev::shown}, {1s, Ev::loaded}, {2s, Ev::left}, {60s, Ev::check}},
         {}},
        {"a report ahead of the load's end counts",
         {{0s, Ev::shown}, {1s, Ev::painted}, {2s, Ev::loaded}, {60s, Ev::check}},
         {}},
        {"a later load of the splash after a paint waits for nothing",
         {{0s, Ev::shown},
          {1s, Ev::loaded},
          {2s, Ev::painted},
          {3s, Ev::left},
          {90s, Ev::loaded},
          {200s, Ev::check}},
         {}},
        {"a blank splash, then failures: one switch in all",
         {{0s, Ev::shown},
          {1s, Ev::loaded},
          {16s, Ev::check},
          {20s, Ev::failed},
          {21s, Ev::failed}},
         {{2, blank}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(play(GraphicsMode::kDefault, c.steps), c.fired);
        // Already safe: nothing is left to switch to.
        EXPECT_EQ(play(GraphicsMode::kSafe, c.steps), Fired{});
    }
}

TEST(GraphicsWatch, TellsWhenThePaintWaitRunsOut) {
    const Clock::time_point start = Clock::now();
    GraphicsWatch watch(GraphicsMode::kDefault, start);
    EXPECT_EQ(watch.paint_deadline(), std::nullopt);
    watch.splash_loaded(start + 2s);
    EXPECT_EQ(watch.paint_deadline(), std::nullopt);  // hidden
    watch.window_shown(start + 5s);
    // The wait needs both a loaded splash and a shown window and runs from the later of the two: 5
    // + 15 = 20 s, not 2 + 15 = 17 s. Showing the window again at 8 s must not push it to 23 s, or
    // repeated shows could put the switch off without end.
    EXPECT_EQ(watch.paint_deadline(), start + 20s);
    watch.window_shown(start + 8s);  // shown again: the wait already runs
    EXPECT_EQ(watch.paint_deadline(), start + 20s);
    watch.splash_painted();
    EXPECT_EQ(watch.paint_deadline(), std::nullopt);
}

}  // namespace
}  // namespace tamri
