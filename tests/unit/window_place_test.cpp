/*
 * Checks how a window's position, size and maximised state are written as one line of text, read
 * back, kept in the data folder and fitted to the monitors present at the next start. Parsing is
 * strict, and whatever it refuses counts as no saved place. fit_window_place() then takes a saved
 * place with the monitors' areas and a minimum size, and gives either a place to use or none,
 * meaning the default.
 */
#include "platform/portable/window_place.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fakes/scratch_folder.h"

namespace tamri {
namespace {

// Gives a place as its saved text, or "default" for none, so that a failed comparison prints
// something readable.
std::string describe(const std::optional<WindowPlace>& place) {
    return place ? format_window_place(*place) : "default\n";
}

TEST(WindowPlace, ReadsOnlyTheOneLineOfItsOwnVersion) {
    // The fields are version, x, y, width, height and a maximised flag of 0 or 1, with single
    // spaces between them. Positions run from -100000 to 100000 and sizes from 1 to 100000, limits
    // included. One closing newline may be present or absent; anything more is refused. The
    // explicit length 20 in the last case keeps a NUL after the 19 characters of the line.
    const std::pair<std::string, std::optional<WindowPlace>> cases[] = {
        {"1 120 80 1440 900 0\n", WindowPlace{{120, 80, 1440, 900}, false}},
        {"1 -1800 -20 1000 700 1", WindowPlace{{-1800, -20, 1000, 700}, true}},
        {"1 100000 -100000 100000 1 0\n", WindowPlace{{100000, -100000, 100000, 1}, false}},
        {"", std::nullopt},
        {"\n", std::nullopt},
        {"garbage\n", std::nullopt},
        {"2 120 80 1440 900 0\n", std::nullopt},  // another version
        {"0 120 80 1440 900 0\n", std::nullopt},
        {"1 120 80 -1440 900 0\n", std::nullopt},
        {"1 120 80 1440 0 0\n", std::nullopt},
        {"1 100001 80 1440 900 0\n", std::nullopt},
        {"1 120 80 1440 100001 0\n", std::nullopt},
        {"1 120 80 99999999999999999999 900 0\n", std::nullopt},
        {"1 120 80 1440 900 2\n", std::nullopt},
        {"1 120 80 1440 900\n", std::nullopt},
        {"1 120 80 1440 900 0 0\n", std::nullopt},
        {"1 120 80 1440.5 900 0\n", std::nullopt},
        {"1  120 80 1440 900 0\n", std::nullopt},
        {" 1 120 80 1440 900 0\n", std::nullopt},
        {"1 +120 80 1440 900 0\n", std::nullopt},
        {"1 120 80 1440 900 0\r\n", std::nullopt},
        {"1 120 80 1440 900 0\n\n", std::nullopt},
        {std::string("1 120 80 1440 900 0\0", 20), std::nullopt},
    };
    for (const auto& [text, place] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(describe(parse_window_place(text)), describe(place));
    }
    // Negative and odd numbers with the flag set must survive writing and reading unchanged.
    const WindowPlace place{{-7, 3, 1441, 901}, true};
    EXPECT_EQ(parse_window_place(format_window_place(place)), place);
}

TEST(WindowPlace, ComesBackOnlyWhereAConnectedMonitorHoldsItsTitleBar) {
    // Areas are x, y, width and height, so the one to the right covers x from 1920 up to 4480.
    const ScreenRect wide{0, 0, 1920, 1040};  // a 1920 x 1080 monitor less a taskbar
    const ScreenRect right{1920, 0, 2560, 1400};
    const ScreenRect left{-1920, 0, 1920, 1080};
    const ScreenRect small{0, 0, 1280, 690};  // the first monitor at a lowered resolution
    // Smaller both ways than the 900 x 600 minimum, so the two limits conflict.
    const ScreenRect tiny{0, 0, 800, 560};
    struct Case {
        const char* what;
        WindowPlace saved;
        std::vector<ScreenRect> areas;
        // No value means the saved place is dropped and the window opens at its default.
        std::optional<WindowPlace> expected;
    };
    // The visible part of the title bar decides. On a 1920 wide area, x 1850 leaves 70 pixels and
    // is refused, while x 1800 leaves 120 and is kept as it was. A window too large for the area
    // is cut down and moved in: 1440 x 900 at 100, 50 becomes 1280 x 690 at 0, 0. The minimum wins
    // over the area, so the 800 x 560 monitor still gets 900 x 600.
    const Case cases[] = {
        {"as left",
         {{100, 60, 1440, 900}, false},
         {wide},
         WindowPlace{{100, 60, 1440, 900}, false}},
        {"maximised, normal size behind",
         {{100, 60, 1200, 800}, true},
         {wide},
         WindowPlace{{100, 60, 1200, 800}, true}},
        {"on the second monitor",
         {{2100, 100, 1440, 900}, false},
         {wide, right},
         WindowPlace{{2100, 100, 1440, 900}, false}},
        {"on a monitor left of the first",
         {{-1800, 40, 1440, 900}, false},
         {left, wide},
         WindowPlace{{-1800, 40, 1440, 900}, false}},
        {"second monitor unplugged", {{2100, 100, 1440, 900}, false}, {wide}, std::nullopt},
        {"resolution lowered under it", {{1500, 100, 1440, 900}, false}, {small}, std::nullopt},
        {"resolution lowered, pulled onto the monitor",
         {{100, 50, 1440, 900}, false},
         {small},
         WindowPlace{{0, 0, 1280, 690}, false}},
        {"no monitor", {{100, 60, 1440, 900}, false}, {}, std::nullopt},
        {"title bar above the top", {{100, -20, 1440, 900}, false}, {wide}, std::nullopt},
        {"title bar below the bottom", {{100, 1020, 1440, 900}, false}, {wide}, std::nullopt},
        {"a sliver of title bar", {{1850, 60, 1440, 900}, false}, {wide}, std::nullopt},
        {"enough title bar, rest off screen",
         {{1800, 60, 1440, 900}, false},
         {wide},
         WindowPlace{{1800, 60, 1440, 900}, false}},
        {"hanging off the left",
         {{-1300, 60, 1440, 900}, false},
         {wide},
         WindowPlace{{-1300, 60, 1440, 900}, false}},
        {"in the gap between monitors",
         {{100, 1100, 1440, 900}, false},
         {wide, right},
         std::nullopt},
        {"smaller than the minimum",
         {{100, 60, 500, 300}, false},
         {wide},
         WindowPlace{{100, 60, 900, 600}, false}},
        {"larger than any monitor",
         {{0, 0, 100000, 100000}, false},
         {wide},
         WindowPlace{{0, 0, 1920, 1040}, false}},
        {"monitor smaller than the minimum",
         {{10, 10, 1440, 900}, true},
         {tiny},
         WindowPlace{{0, 0, 900, 600}, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // 900 and 600 are the minimum width and height. The closing true means that saved
        // positions can be restored; the next test passes false.
        const PlaceLimits limits{c.areas, 900, 600, 30, true};
        EXPECT_EQ(describe(fit_window_place(c.saved, limits)), describe(c.expected));
    }
}

TEST(WindowPlace, WhereTheDesktopPlacesWindowsOnlySizeAndMaximisedAreKept) {
    const ScreenRect wide{0, 0, 1920, 1040};
    struct Case {
        WindowPlace saved;
        std::vector<ScreenRect> areas;
        WindowPlace expected;
    };
    // Positions come out as 0, 0 and cannot cause a refusal. The size is held to the largest area,
    // so 3000 x 2000 becomes 1920 x 1040 although the first area is smaller. With no areas there
    // is no upper limit: 400 x 2000 is just widened to 900.
    const Case cases[] = {
        {{{5000, -900, 1200, 800}, true}, {wide}, {{0, 0, 1200, 800}, true}},
        {{{0, 0, 3000, 2000}, false}, {{0, 0, 1280, 700}, wide}, {{0, 0, 1920, 1040}, false}},
        {{{0, 0, 400, 2000}, false}, {}, {{0, 0, 900, 2000}, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(format_window_place(c.saved));
        const PlaceLimits limits{c.areas, 900, 600, 30, false};
        EXPECT_EQ(describe(fit_window_place(c.saved, limits)), describe(c.expected));
    }
}

TEST(WindowPlace, KeptInTheDataFolderAndAnythingElseThereIsTheDefault) {
    testing::ScratchFolder folder;
    // The subfolder does not exist yet, so the first save has to create it.
    const std::string dir = (folder / "data").string();
    EXPECT_FALSE(read_saved_window_place(dir));  // first start: no folder yet
    // Having no data folder at all also reads as nothing saved.
    EXPECT_FALSE(read_saved_window_place(std::nullopt));

    const WindowPlace place{{120, 80, 1440, 900}, true};
    save_window_place(dir, place);
    EXPECT_EQ(read_saved_window_place(dir), place);
    // Saving again must replace the earlier place, not add a second line, which parsing would
    // refuse.
    save_window_place(dir, WindowPlace{{10, 20, 1000, 700}, false});
    EXPECT_EQ(read_saved_window_place(dir), (WindowPlace{{10, 20, 1000, 700}, false}));
    // Only the file itself is left: the new one replaced it whole.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir),
                            std::filesystem::directory_iterator()),
              1);

    const std::filesystem::path file = folder / "data" / kWindowPlaceFileName;
    testing::write_file(file, "1 10 20 1000 700 0\n" + std::string(200, ' '));
    EXPECT_FALSE(read_saved_window_place(dir));  // too long to be ours
    std::filesystem::remove(file);
    // A folder with the file's name can be neither read as a place nor replaced by one, so it
    // exercises the failure path of both calls.
    std::filesystem::create_directory(file);
    EXPECT_FALSE(read_saved_window_place(dir));
    save_window_place(dir, place);  // a folder in its place stays, and nothing breaks
    EXPECT_TRUE(std::filesystem::is_directory(file));
    EXPECT_FALSE(read_saved_window_place(dir));
}

}  // namespace
}  // namespace tamri
