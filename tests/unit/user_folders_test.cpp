/*
 * Checks that user_folder() works out the home, config, cache, data, temp and app_data folders
 * from the AppFacts it is given, for either path style. Environment values are tidied before use,
 * and relative or empty ones are passed over. What remains is then a default under the home, a
 * system folder, or no value.
 */
#include "app/user_folders.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tamri {
namespace {

using Folder = std::optional<std::string>;

TEST(UserFolders, PosixFollowsTheBaseDirectoryRules) {
    // The trailing slash of HOME goes and the double slash in XDG_CONFIG_HOME becomes one. The
    // empty XDG_DATA_HOME counts as unset, so data falls back to .local/share under the home.
    AppFacts facts{.data_dir = "/home/ana/.local/share/com.kestrova.ai.desktop",
                   .environment = {"HOME=/home/ana/", "XDG_CONFIG_HOME=/etc/ana//cfg/",
                                   "XDG_CACHE_HOME=relative/cache", "XDG_DATA_HOME=",
                                   "TMPDIR=/var/tmp/ana"}};
    const std::pair<std::string, Folder> cases[] = {
        {"home", "/home/ana"},
        {"config", "/etc/ana/cfg"},
        {"cache", "/home/ana/.cache"},  // a relative value is ignored
        {"data", "/home/ana/.local/share"},
        {"temp", "/var/tmp/ana"},
        {"app_data", "/home/ana/.local/share/com.kestrova.ai.desktop"},
    };
    for (const auto& [which, folder] : cases)
        EXPECT_EQ(user_folder(facts, which, PathStyle::posix), folder) << which;

    // Without HOME or a data folder, temp still has a fixed fallback; the three names below give
    // no value rather than a broken path.
    AppFacts bare{.environment = {"PATH=/usr/bin"}};
    EXPECT_EQ(user_folder(bare, "temp", PathStyle::posix), "/tmp");
    for (const char* which : {"home", "config", "app_data"})
        EXPECT_EQ(user_folder(bare, which, PathStyle::posix), std::nullopt) << which;
}

TEST(UserFolders, WindowsTakesTheProfileAndApplicationDataFolders) {
    // The empty TMP is skipped in favour of TEMP, whose closing \. is removed. AppData serves both
    // config and data, with its slashes turned to backslashes.
    AppFacts facts{.data_dir = "C:\\Users\\ana\\AppData\\Roaming\\com.kestrova.ai.desktop",
                   .environment = {"USERPROFILE=C:\\Users\\ana\\",
                                   "AppData=C:/Users/ana/AppData/Roaming",
                                   "LOCALAPPDATA=relative\\Local", "TMP=", "TEMP=D:\\Temp\\.",
                                   "SystemRoot=C:\\Windows"},
                   .environment_ignores_case = true};
    const std::pair<std::string, Folder> cases[] = {
        {"home", "C:\\Users\\ana"},
        {"config", "C:\\Users\\ana\\AppData\\Roaming"},
        {"data", "C:\\Users\\ana\\AppData\\Roaming"},
        {"cache", std::nullopt},  // a relative value is ignored
        {"temp", "D:\\Temp"},
        {"app_data", "C:\\Users\\ana\\AppData\\Roaming\\com.kestrova.ai.desktop"},
    };
    for (const auto& [which, folder] : cases)
        EXPECT_EQ(user_folder(facts, which, PathStyle::windows), folder) << which;

    // No profile variable: the home drive and path; the temporary folder
    // falls back to the Windows folder, as the system's lookup does.
    AppFacts sparse{.environment = {"HOMEDRIVE=D:", "HOMEPATH=\\Home\\ana", "USERPROFILE=\\ana",
                                    "systemroot=C:\\Windows"},
                    .environment_ignores_case = true};
    // USERPROFILE is set but names no drive, so it is passed over and D: is joined with \Home\ana.
    EXPECT_EQ(user_folder(sparse, "home", PathStyle::windows), "D:\\Home\\ana");
    EXPECT_EQ(user_folder(sparse, "temp", PathStyle::windows), "C:\\Windows");
    EXPECT_EQ(user_folder(sparse, "config", PathStyle::windows), std::nullopt);
}

}  // namespace
}  // namespace tamri
