/*
 * Tests how the choice between default and safe graphics is read from the arguments, kept in a
 * small text file in the data folder and read back at a later start. The file can hold two lines:
 * a safe line with a version and a reason, and a switched line that marks the version in which the
 * program switched by itself. choose_graphics_mode reads, writes and clears the file, and the two
 * keep functions add to it, so several tests call them in turn over one folder and compare the
 * exact text left behind.
 */
#include "platform/portable/graphics_mode.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "fakes/scratch_folder.h"

namespace tamri {
namespace {

// Gives nullopt when the file cannot be opened, which keeps a missing file apart from an empty
// one. Inserting an empty buffer only sets the fail bit of `text`, so an empty file still comes
// back as "". Binary mode leaves line ends as they were written.
std::optional<std::string> file_text(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(GraphicsMode, TheLaterOfTheTwoArgumentsCounts) {
    using Args = std::vector<std::string>;
    // Arguments are matched whole and by exact case: in the last row another case, an added "=1"
    // and a single dash all count for nothing, so the request stays kNone.
    const std::pair<Args, GraphicsRequest> cases[] = {
        {{"tamri-desktop"}, GraphicsRequest::kNone},
        {{"tamri-desktop", "--safe-graphics"}, GraphicsRequest::kSafe},
        {{"tamri-desktop", "--no-safe-graphics", "--minimized"}, GraphicsRequest::kDefault},
        {{"tamri-desktop", "--no-safe-graphics", "--safe-graphics"}, GraphicsRequest::kSafe},
        {{"tamri-desktop", "--safe-graphics", "--no-safe-graphics"}, GraphicsRequest::kDefault},
        {{"tamri-desktop", "--Safe-Graphics", "--safe-graphics=1", "-safe-graphics"},
         GraphicsRequest::kNone},
    };
    for (const auto& [args, request] : cases) {
        SCOPED_TRACE(args.back());
        EXPECT_EQ(read_graphics_request(args), request);
    }
}

// Each start in turn, over one data folder: what it asks for, the version it
// is, the mode it gets and what the file holds afterwards.
TEST(GraphicsMode, IsKeptUntilClearedOrTheVersionChanges) {
    struct Start {
        GraphicsRequest request;
        const char* version;
        GraphicsChoice choice;
        std::optional<std::string> file_after;
    };
    const GraphicsChoice def{};
    const GraphicsChoice asked{GraphicsMode::kSafe, "asked for on the command line"};
    const GraphicsChoice kept{GraphicsMode::kSafe,
                              "kept from an earlier start: asked for on the command line"};
    const std::string line = "1 safe 0.1.0 asked for on the command line\n";
    // The order of the rows matters, since each finds the file the one before left. The repeated
    // kept row shows that the words "kept from an earlier start" are added on reading and do not
    // pile up in the file. In the eighth row version 0.2.0 meets the line written by 0.1.0, drops
    // it and gets the default.
    const Start starts[] = {
        {GraphicsRequest::kNone, "0.1.0", def, std::nullopt},
        {GraphicsRequest::kSafe, "0.1.0", asked, line},
        {GraphicsRequest::kNone, "0.1.0", kept, line},
        {GraphicsRequest::kNone, "0.1.0", kept, line},
        {GraphicsRequest::kDefault, "0.1.0", def, std::nullopt},
        {GraphicsRequest::kNone, "0.1.0", def, std::nullopt},
        {GraphicsRequest::kSafe, "0.1.0", asked, line},
        // An update tries the GPU again.
        {GraphicsRequest::kNone, "0.2.0", def, std::nullopt},
        {GraphicsRequest::kNone, "0.2.0", def, std::nullopt},
    };
    testing::ScratchFolder folder;
    const std::string data_dir = (folder / "data").string();
    int n = 0;
    for (const Start& s : starts) {
        SCOPED_TRACE(++n);
        EXPECT_EQ(choose_graphics_mode(s.request, data_dir, s.version), s.choice);
        EXPECT_EQ(file_text(folder / "data" / kGraphicsModeFileName), s.file_after);
    }
}

TEST(GraphicsMode, AFileThatIsNotOursMeansTheDefaultAndGoes) {
    // Each text breaks a rule of the format: an empty file, no reason, no version, a first field
    // other than 1, an unknown mode, a tab in the reason, a second line of no known form.
    const char* cases[] = {
        "", "1 safe 0.1.0\n", "1 safe  why\n", "2 safe 0.1.0 why\n", "1 fast 0.1.0 why\n",
        "1 safe 0.1.0 a\tb\n", "1 safe 0.1.0 a\nb\n",
    };
    testing::ScratchFolder folder;
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before choose_graphics_mode reads and removes it.
        std::ofstream(folder / kGraphicsModeFileName, std::ios::binary | std::ios::trunc) << text;
        EXPECT_EQ(choose_graphics_mode(GraphicsRequest::kNone, folder.path().string(), "0.1.0"),
                  GraphicsChoice{});
        EXPECT_FALSE(std::filesystem::exists(folder / kGraphicsModeFileName));
    }
}

TEST(GraphicsMode, WithoutADataFolderOnlyTheCommandLineCounts) {
    EXPECT_EQ(choose_graphics_mode(GraphicsRequest::kSafe, std::nullopt, "0.1.0").mode,
              GraphicsMode::kSafe);
    EXPECT_EQ(choose_graphics_mode(GraphicsRequest::kNone, std::nullopt, "0.1.0").mode,
              GraphicsMode::kDefault);
}

TEST(GraphicsMode, KeepsWhyTheShellSwitchedAndSaysItInTheLog) {
    testing::ScratchFolder folder;
    keep_safe_graphics(folder.path().string(), "0.1.0", "the page stopped twice");
    const GraphicsChoice choice =
        choose_graphics_mode(GraphicsRequest::kNone, folder.path().string(), "0.1.0");
    EXPECT_EQ(graphics_log_line(choice),
              "graphics: safe (kept from an earlier start: the page stopped twice)");
    EXPECT_EQ(graphics_log_line(GraphicsChoice{}), "graphics: default");
}

// The shell's own switch, once per version: a later --no-safe-graphics holds
// for the rest of that version, and an update may switch once more.
TEST(GraphicsMode, SwitchesByItselfOncePerVersion) {
    testing::ScratchFolder folder;
    const std::string data_dir = folder.path().string();
    const std::filesystem::path file = folder / kGraphicsModeFileName;
    const std::string why = "the splash page painted nothing";
    // Stores both lines in one call. The safe line gives the mode at the next start and can be
    // cleared; the switched line is what makes the second call below return false.
    ASSERT_TRUE(keep_switch_by_itself(data_dir, "0.1.0", why));
    EXPECT_EQ(file_text(file), "1 safe 0.1.0 " + why + "\n1 switched 0.1.0\n");
    EXPECT_EQ(choose_graphics_mode(GraphicsRequest::kNone, data_dir, "0.1.0"),
              (GraphicsChoice{GraphicsMode::kSafe, "kept from an earlier start: " + why}));
    EXPECT_FALSE(keep_switch_by_itself(data_dir, "0.1.0", why));

    // The user wants the GPU back: the shell does not switch again.
    EXPECT_EQ(choose_graphics_mode(GraphicsRequest::kDefault, data_dir, "0.1.0"), GraphicsChoice{});
    // Clearing takes out the safe line only. Were the mark to go with it, the next call of
    // keep_switch_by_itself would override the user's choice.
    EXPECT_EQ(file_text(file), "1 switched 0.1.0\n");
    EXPECT_EQ(choose_graphics_mode(GraphicsRequest::kNone, data_dir, "0.1.0"), GraphicsChoice{});
    EXPECT_FALSE(keep_switch_by_itself(data_dir, "0.1.0", why));
    EXPECT_EQ(file_text(file), "1 switched 0.1.0\n");

    // Asked for and cleared again, the mark stays.
    choose_graphics_mode(GraphicsRequest::kSafe, data_dir, "0.1.0");
    EXPECT_EQ(file_text(file), "1 safe 0.1.0 asked for on the command line\n1 switched 0.1.0\n");
    choose_graphics_mode(GraphicsRequest::kDefault, data_dir, "0.1.0");
    EXPECT_FALSE(keep_switch_by_itself(data_dir, "0.1.0", why));

    // An update starts on the GPU and may switch once more.
    EXPECT_EQ(choose_graphics_mode(GraphicsRequest::kNone, data_dir, "0.2.0"), GraphicsChoice{});
    // The 0.1.0 mark means nothing to 0.2.0, so no line is left to keep and the file itself is
    // removed.
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(keep_switch_by_itself(data_dir, "0.2.0", why));

    // Nothing to keep it in: no switch that could come back at every start.
    EXPECT_FALSE(keep_switch_by_itself(std::nullopt, "0.2.0", why));
}

TEST(GraphicsMode, AFileWithTheSwitchMarkIsReadWhole) {
    struct Case {
        const char* text;
        GraphicsMode mode;
        bool may_switch;
    };
    // The two lines may come in either order, and each is checked against the running 0.1.0 by
    // itself: a mark from 0.0.9 bars nothing, and a safe line from 0.0.9 gives the default while
    // the mark beside it still holds. In the first three refused texts a 0.1.0 mark would have
    // barred the switch, so may_switch being true shows that it was dropped with the rest.
    const Case cases[] = {
        {"1 switched 0.1.0\n1 safe 0.1.0 why\n", GraphicsMode::kSafe, false},
        {"1 safe 0.1.0 why\n1 switched 0.0.9\n", GraphicsMode::kSafe, true},
        {"1 safe 0.0.9 why\n1 switched 0.1.0\n", GraphicsMode::kDefault, false},
        // Not ours: all of it goes.
        {"1 switched 0.1.0\n1 switched 0.1.0\n", GraphicsMode::kDefault, true},
        {"1 safe 0.1.0 why\n1 switched 0.1.0", GraphicsMode::kDefault, true},
        {"1 switched 0.1.0 extra\n", GraphicsMode::kDefault, true},
        {"1 switched \n", GraphicsMode::kDefault, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        testing::ScratchFolder folder;
        std::ofstream(folder / kGraphicsModeFileName, std::ios::binary) << c.text;
        EXPECT_EQ(
            choose_graphics_mode(GraphicsRequest::kNone, folder.path().string(), "0.1.0").mode,
            c.mode);
        EXPECT_EQ(keep_switch_by_itself(folder.path().string(), "0.1.0", "why"), c.may_switch);
    }
}

}  // namespace
}  // namespace tamri
