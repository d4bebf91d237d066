/*
 * Checks how the shell learns its setup from its arguments, its own path and a package's file
 * list: whether to start minimized, and whether it was installed as a Windows package or a Linux
 * system package. Either kind of install turns self-updating off. The file list comes from a
 * callback, so a test can count how often it is asked for.
 */
#include "app/options.h"

#include <gtest/gtest.h>

namespace tamri {
namespace {

TEST(SetupOptions, MinimizedOnlyForTheExactArgumentInAnyPosition) {
    struct Case {
        std::vector<std::string> args;
        bool minimized;
    };
    const Case cases[] = {
        {{"/opt/app"}, false},
        {{"/opt/app", "--minimized"}, true},
        {{"/opt/app", "x", "--minimized", "y"}, true},
        {{"--minimized"}, true},  // the program path is walked too
        {{"/opt/app", "--MINIMIZED"}, false},
        {{"/opt/app", "--minimized=1"}, false},
        {{"/opt/app", "--minimizedx"}, false},
        {{"/opt/app", " --minimized"}, false},
    };
    // The failure message uses back(), so a case needs at least one argument.
    for (const Case& c : cases)
        EXPECT_EQ(wants_minimized_start(c.args), c.minimized) << c.args.back();
}

TEST(SetupOptions, PackagedWhenBelowAWindowsAppsFolderInAnyCase) {
    struct Case {
        std::optional<std::string> path;
        bool packaged;
    };
    // The marker is a whole folder name between two backslashes, compared without regard to case.
    // WindowsApps.exe fails because no backslash follows the name, MyWindowsAppsTools because
    // other letters surround it.
    const Case cases[] = {
        {"C:\\Program Files\\WindowsApps\\Lumeno\\tamri-desktop.exe", true},
        {"c:\\program files\\WINDOWSAPPS\\x\\a.exe", true},
        {"C:\\Tools\\MyWindowsAppsTools\\a.exe", false},
        {"C:\\WindowsApps.exe", false},
        {"/opt/windowsapps/a", false},  // forward slashes are not the marker
        {std::nullopt, false},
        {std::string("C:\\\xff\\WindowsApps\\a.exe"), true},  // unconvertible bytes do not hide it
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_packaged_install(c.path), c.packaged) << c.path.value_or("<none>");
}

TEST(SetupOptions, SystemPackageWhenUnderUsrAndNamedInThePackagesFileList) {
    const std::string list = "/.\n/usr\n/usr/lib/tamri-desktop\n/usr/lib/tamri-desktop/tamri-desktop\n"
                             "/usr/bin/tamri-desktop";
    struct Case {
        std::optional<std::string> path;
        std::optional<std::string> files;
        bool system_package;
    };
    // Two conditions must hold: the path starts with /usr/ and equals a whole line of the list.
    // The /usr/local path meets only the first, so the list is read and does not name it. The
    // /opt/usr path is in its own list, and only the missing /usr/ start turns it down.
    const Case cases[] = {
        {"/usr/lib/tamri-desktop/tamri-desktop", list, true},
        {"/usr/bin/tamri-desktop", list, true},  // the last line has no line end
        {"/usr/lib/tamri-desktop/tamri-desktop", std::nullopt, false},  // no such package
        {"/usr/lib/tamri-desktop/tamri-desktop", "", false},
        {"/usr/lib/tamri-desktop/tamri-desktop.old", list, false},  // a line is a prefix of it
        {"/usr/lib/tamri-desktop/tamri", list, false},  // a prefix of a line is not a match
        {"/usr/local/lib/tamri-desktop/tamri-desktop", list, false},
        {"/home/ann/src/build/bin/tamri-desktop", list, false},
        {"/opt/usr/lib/tamri-desktop/tamri-desktop", "/opt/usr/lib/tamri-desktop/tamri-desktop\n", false},
        {std::nullopt, list, false},
    };
    for (const Case& c : cases) {
        // Counted afresh for each case, as the check below expects one read or none per path.
        int reads = 0;
        const bool found = is_system_package_install(c.path, [&] {
            ++reads;
            return c.files;
        });
        EXPECT_EQ(found, c.system_package) << c.path.value_or("<none>");
        // The package manager's record is read only for a program under /usr.
        EXPECT_EQ(reads, c.path && c.path->starts_with("/usr/") ? 1 : 0) << c.path.value_or("<none>");
    }
}

TEST(SetupOptions, OnlyAShellNeitherPackagedNorFromASystemPackageUpdatesItself) {
    EXPECT_TRUE(updates_itself({}));
    EXPECT_FALSE(updates_itself({.packaged_install = true}));
    EXPECT_FALSE(updates_itself({.system_package = true}));
    // The arguments decide only start_minimized here; the path and the list, passed separately,
    // decide the other two. This path has no WindowsApps folder and equals the list's one line.
    const SetupOptions read = read_setup_options(
        std::vector<std::string>{"/usr/lib/x/app", "--minimized"}, "/usr/lib/x/app",
        [] { return std::optional<std::string>("/usr/lib/x/app\n"); });
    EXPECT_TRUE(read.start_minimized);
    EXPECT_FALSE(read.packaged_install);
    EXPECT_TRUE(read.system_package);
}

}  // namespace
}  // namespace tamri
