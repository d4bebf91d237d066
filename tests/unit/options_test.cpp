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
    for (const Case& c : cases)
        EXPECT_EQ(wants_minimized_start(c.args), c.minimized) << c.args.back();
}

TEST(SetupOptions, PackagedWhenBelowAWindowsAppsFolderInAnyCase) {
    struct Case {
        std::optional<std::string> path;
        bool packaged;
    };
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

}  // namespace
}  // namespace tamri
