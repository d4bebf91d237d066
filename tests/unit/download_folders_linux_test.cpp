#include "platform/linux/download_folders_linux.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tamri {
namespace {

namespace fs = std::filesystem;

class DownloadFolders : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() /
                ("download-folders-" +
                 std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }

    // A hidden folder beside the user's files, with a partial file in it.
    fs::path folder_with_partial(const std::string& name) {
        fs::path folder = root_ / name;
        fs::create_directory(folder);
        std::ofstream(folder / "report.pdf") << "half of it";
        std::ofstream(folder / "report.pdf.wkdownload") << "the web view's own";
        return folder;
    }

    fs::path root_;
};

TEST_F(DownloadFolders, TheProgramsEndRemovesEveryHeldFolderAndNothingElse) {
    fs::path first = folder_with_partial(".download-aaaaaa");
    fs::path second = folder_with_partial(".download-bbbbbb");
    fs::path finished = folder_with_partial(".download-cccccc");
    std::ofstream(root_ / "report.pdf") << "the user's own";
    hold_download_folder(first.string());
    hold_download_folder(second.string());
    hold_download_folder(finished.string());
    // One ends on its own first: it is removed then, and forgotten.
    remove_download_folder(finished.string());
    EXPECT_FALSE(fs::exists(finished));
    fs::create_directory(finished);  // a new one of the same name is not ours

    remove_download_folders();
    EXPECT_FALSE(fs::exists(first));
    EXPECT_FALSE(fs::exists(second));
    EXPECT_TRUE(fs::exists(finished));
    std::ifstream own(root_ / "report.pdf");
    std::string text((std::istreambuf_iterator<char>(own)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "the user's own");
    // Nothing is held any more: a second end finds nothing to do.
    fs::create_directory(first);
    remove_download_folders();
    EXPECT_TRUE(fs::exists(first));
}

}  // namespace
}  // namespace tamri
