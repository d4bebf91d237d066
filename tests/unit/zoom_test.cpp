/*
 * Checks the zoom steps and the file that keeps the chosen level between runs. The first two tests
 * call the pure step functions; the others write the file, by hand or through save_zoom, and read
 * it back with read_saved_zoom. Whatever cannot be read as a level from 0.25 to 5 counts as 1.0.
 */
#include "platform/portable/zoom.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "fakes/scratch_folder.h"

namespace tamri {
namespace {

TEST(Zoom, StepsUpAndDownFromAnyLevel) {
    struct Case {
        double level, next, previous;
    };
    // A level between two steps goes to its neighbours, and one beyond an end goes to that end in
    // both directions. 1.1000001 counts as 1.1 itself: an exact comparison would give 1.1, not
    // 1.0, as the previous step.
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
    // Adding 0.5 rounds to the nearest percent before the cast cuts off the fraction. The loop
    // stops on reaching 5.0, so 500 is not in the text.
    for (double level = 0.25; level < 5.0; level = next_zoom_step(level))
        up += std::to_string(static_cast<int>(level * 100 + 0.5)) + " ";
    EXPECT_EQ(up, "25 33 50 67 75 80 90 100 110 125 150 175 200 250 300 400 ");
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
        // The stream is a temporary, so the file is flushed and closed before the next line reads
        // it.
        std::ofstream(folder / kZoomFileName, std::ios::binary | std::ios::trunc) << text;
        EXPECT_DOUBLE_EQ(read_saved_zoom(folder.path().string()), level);
    }
    std::filesystem::remove(folder / kZoomFileName);
    EXPECT_EQ(read_saved_zoom(folder.path().string()), 1.0);
    EXPECT_EQ(read_saved_zoom(std::nullopt), 1.0);
}

TEST(Zoom, SavesOverTheLastLevelIntoAFolderMadeForIt) {
    testing::ScratchFolder folder;
    const std::string data_dir = (folder / "data").string();
    // The data folder does not exist yet; saving has to create it.
    save_zoom(data_dir, 1.5);
    EXPECT_EQ(read_saved_zoom(data_dir), 1.5);
    save_zoom(data_dir, 0.33);
    // The comparison is exact, so the saved text must turn back into the very same double.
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
