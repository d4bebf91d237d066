/*
 * Runs SkippedVersion against real files in a scratch folder: what read() gives for missing or odd
 * content, what save() and clear() leave on disk, and what a failed save leaves alone. The object
 * may be built with no path at all; then read() gives nothing and save() fails. Results are
 * checked both through read() and by looking at the folder itself.
 */
#include "update/skipped_version.h"

#include <gtest/gtest.h>

#include "fakes/scratch_folder.h"

namespace tamri {
namespace {

namespace fs = std::filesystem;
using testing::ScratchFolder;

TEST(SkippedVersion, AMissingOrUnreadableFileSkipsNothing) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        std::optional<std::string> read;
    };
    const Case cases[] = {
        {"no file", [](const fs::path&) {}, std::nullopt},
        {"a folder of that name", [](const fs::path& p) { fs::create_directory(p); }, std::nullopt},
        {"empty", [](const fs::path& p) { testing::write_file(p, ""); }, std::nullopt},
        {"far too long for a version",
         [](const fs::path& p) { testing::write_file(p, std::string(5000, '1')); }, std::nullopt},
        {"a version and a line break",
         [](const fs::path& p) { testing::write_file(p, "0.2.0\r\n"); }, "0.2.0"},
    };
    for (const Case& c : cases) {
        // A new scratch folder for each case, so what one case makes at this path is not there for
        // the next.
        ScratchFolder folder;
        const fs::path file = folder / "skipped-version";
        c.make(file);
        EXPECT_EQ(SkippedVersion(file).read(), c.read) << c.name;
    }
    EXPECT_EQ(SkippedVersion(std::nullopt).read(), std::nullopt);
}

TEST(SkippedVersion, SavingReplacesTheFileWholeAndLeavesNothingElse) {
    ScratchFolder folder;
    // The data folder does not exist before the first save.
    const fs::path file = folder / "data" / "skipped-version";
    SkippedVersion skipped(file);
    ASSERT_TRUE(skipped.save("0.2.0"));
    EXPECT_EQ(skipped.read(), "0.2.0");
    ASSERT_TRUE(skipped.save("0.3.0-beta.1+7"));
    EXPECT_EQ(skipped.read(), "0.3.0-beta.1+7");
    // The version is stored with one line feed after it, which read() takes off again, as it does
    // the "\r\n" of the case above.
    EXPECT_EQ(testing::read_file(file), testing::bytes_of("0.3.0-beta.1+7\n"));
    std::vector<fs::path> entries(fs::directory_iterator(folder / "data"),
                                  fs::directory_iterator());
    // The listing must be exactly this one file, so a temporary file left by either save would
    // fail here.
    EXPECT_EQ(entries, std::vector<fs::path>{file});

    ASSERT_TRUE(skipped.clear());
    EXPECT_EQ(skipped.read(), std::nullopt);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(skipped.clear());  // nothing to clear is fine
}

TEST(SkippedVersion, ASaveThatCannotBeWrittenFailsAndKeepsWhatWasThere) {
    ScratchFolder folder;
    // Where the data folder should be is a file: nothing can be made in it.
    testing::write_file(folder / "data", "x");
    EXPECT_FALSE(SkippedVersion(folder / "data" / "skipped-version").save("0.2.0"));
    EXPECT_FALSE(SkippedVersion(std::nullopt).save("0.2.0"));

    // A folder in the way of the rename: the old state stays, no file is left behind.
    fs::create_directory(folder / "other");
    fs::create_directory(folder / "other" / "skipped-version");
    // With a file inside, the folder is not empty, so a plain remove could not clear it out of the
    // way.
    testing::write_file(folder / "other" / "skipped-version" / "keep", "x");
    EXPECT_FALSE(SkippedVersion(folder / "other" / "skipped-version").save("0.2.0"));
    std::vector<fs::path> entries(fs::directory_iterator(folder / "other"),
                                  fs::directory_iterator());
    EXPECT_EQ(entries, std::vector<fs::path>{folder / "other" / "skipped-version"});
}

}  // namespace
}  // namespace tamri
