/*
 * Pins down zoom levels as plain numbers, where 1.0 is the normal size, in three parts: stepping
 * along a fixed ladder from 0.25 to 5.0, turning wheel movement into whole steps, and keeping the
 * level in a file. Stepping is stateless, while a ZoomWheel carries the unfinished part of a notch
 * from one turn to the next until a step, a change of direction or stop() uses or drops it. The
 * file tests write into a scratch folder and read back through read_saved_zoom, which answers 1.0
 * for text it does not accept.
 */
#include "platform/portable/zoom.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "fakes/scratch_folder.h"

namespace tamri {
namespace {

TEST(Zoom, StepsUpAndDownFromAnyLevel) {
    struct Case {
        double level, next, previous;
    };
    // A level between two steps goes to its neighbours, so 1.05 gives 1.1 and 1.0. Outside the
    // ladder both directions lead to the nearest end: 7.0 gives 5.0 twice, 0.1 gives 0.25 twice.
    // 1.1000001 must count as 1.1 itself, or stepping down would give 1.1 and seem to do nothing.
    const Case cases[] = {
        {1.0, 1.1, 0.9},        {0.9, 1.0, 0.8},   {0.25, 0.33, 0.25}, {0.33, 0.5, 0.25},
        {0.67, 0.75, 0.5},      {5.0, 5.0, 4.0},   {4.0, 5.0, 3.0},    {1.05, 1.1, 1.0},
        {0.3, 0.33, 0.25},      {0.1, 0.25, 0.25}, {7.0, 5.0, 5.0},    {1.2999, 1.5, 1.25},
        {1.1000001, 1.25, 1.0},  // a step as the web view reports it back
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        EXPECT_DOUBLE_EQ(next_zoom_step(c.level), c.next);
        EXPECT_DOUBLE_EQ(previous_zoom_step(c.level), c.previous);
    }
}

TEST(Zoom, WalksEveryStepBetweenTheEnds) {
    std::string up;
    // The loop ends only if every step strictly grows until 5.0, which is therefore missing from
    // the text. Adding 0.5 rounds before the cast truncates.
    for (double level = 0.25; level < 5.0; level = next_zoom_step(level))
        up += std::to_string(static_cast<int>(level * 100 + 0.5)) + " ";
    EXPECT_EQ(up, "25 33 50 67 75 80 90 100 110 125 150 175 200 250 300 400 ");
}

TEST(Zoom, TheWheelStepsOncePerNotchHoweverItIsReported) {
    constexpr double kStop = 0;  // in `turns`: the end of a gesture
    struct Case {
        const char* name;
        std::vector<double> turns;  // notches downward, or kStop
        int steps;                  // their sum: positive zooms in
    };
    // Adding 0.1 ten times in doubles gives slightly less than 1, so a bare comparison with 1
    // would miss this notch.
    const std::vector<double> tenths(10, -0.1);
    std::vector<double> small_moves(40, 0.05);
    const Case cases[] = {
        {"a wheel's notch up", {-1}, 1},
        {"a wheel's notches down", {1, 1, 1}, -3},
        {"a touchpad's fractions up to one notch", {-0.3, -0.3, -0.3, -0.1}, 1},
        {"ten tenths make a notch despite rounding", tenths, 1},
        {"a touchpad's short stroke stays below a notch", {0.2, 0.3, 0.4}, 0},
        {"forty small moves make two notches", small_moves, -2},
        {"a fast flick makes several at once", {-2.6, -0.5}, 3},
        {"a turn back starts afresh", {0.9, -0.9, 0.9}, 0},
        {"the end of a gesture drops its rest", {-0.6, kStop, -0.6}, 0},
        {"what is not a number counts for nothing",
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), -1},
         1},
        {"an absurd delta stays a bounded number of steps", {1e300}, -34},
    };
    for (const Case& c : cases) {
        // A new wheel for each case, since a leftover fraction would otherwise leak into the next
        // one.
        ZoomWheel wheel;
        int steps = 0;
        for (double turn : c.turns) {
            if (turn == kStop) {
                wheel.stop();
            } else {
                steps += wheel.turn(turn);
            }
        }
        EXPECT_EQ(steps, c.steps) << c.name;
    }
    // One step per notch, each reported by the event that completes it.
    ZoomWheel wheel;
    std::vector<int> each;
    // The third turn reaches 1.2, reports a step and keeps 0.2; the fifth brings that to 1.0 and
    // reports the next.
    for (double turn : {-0.4, -0.4, -0.4, -0.4, -0.4}) each.push_back(wheel.turn(turn));
    EXPECT_EQ(each, (std::vector<int>{0, 0, 1, 0, 1}));
}

TEST(Zoom, ReadsTheSavedLevelAndAnythingElseAsTheNormalSize) {
    const std::pair<std::string, double> cases[] = {
        {"1.25", 1.25}, {"0.25", 0.25},
        {"5", 5.0},     {"1.1\n", 1.1},
        {"0.2", 1.0},   {"5.01", 1.0},
        {"-1", 1.0},    {"nan", 1.0},
        {"inf", 1.0},   {"", 1.0},
        {"big", 1.0},   {"1.5x", 1.0},
        {" 1.5", 1.0},  {std::string(64, '1'), 1.0},
    };
    testing::ScratchFolder folder;
    for (const auto& [text, level] : cases) {
        SCOPED_TRACE(text);
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // it is read.
        std::ofstream(folder / kZoomFileName, std::ios::binary | std::ios::trunc) << text;
        EXPECT_DOUBLE_EQ(read_saved_zoom(folder.path().string()), level);
    }
    std::filesystem::remove(folder / kZoomFileName);
    EXPECT_EQ(read_saved_zoom(folder.path().string()), 1.0);
    EXPECT_EQ(read_saved_zoom(std::nullopt), 1.0);
}

TEST(Zoom, SavesOverTheLastLevelIntoAFolderMadeForIt) {
    testing::ScratchFolder folder;
    // The subfolder does not exist yet; save_zoom has to create it.
    const std::string data_dir = (folder / "data").string();
    save_zoom(data_dir, 1.5);
    EXPECT_EQ(read_saved_zoom(data_dir), 1.5);
    save_zoom(data_dir, 0.33);
    EXPECT_EQ(read_saved_zoom(data_dir), 0.33);
    // Nothing but the level is left behind.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder / "data")) {
        EXPECT_EQ(entry.path().filename(), kZoomFileName);
        ++files;
    }
    EXPECT_EQ(files, 1);
}

}  // namespace
}  // namespace tamri
