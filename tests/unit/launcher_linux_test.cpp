/*
 * Checks what the Linux launcher does with a program path and a Windows-style parameter string: it
 * turns down Windows installer names, splits the parameters into arguments and starts a program,
 * or says why the start failed.
 */
#include "platform/launcher.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include "fakes/scratch_folder.h"

namespace tamri {
namespace {

TEST(LinuxLauncher, RefusesWindowsProgramsWithAClearError) {
    // Extensions in capitals or mixed case and a bare name without a folder are refused like a
    // full path.
    for (std::string program :
         {"/tmp/Lumeno AI-0.2.0-installer.exe", "C:\\Windows\\System32\\msiexec.exe", "msiexec.exe",
          "/tmp/setup.MSI", "/tmp/x.Exe", "run.bat"}) {
        auto result = system_launcher().open(program, "/P /UPDATE /R /ARGS");
        ASSERT_FALSE(result) << program;
        EXPECT_EQ(result.error().text, "Windows installers cannot run on this platform");
    }
}

TEST(LinuxLauncher, StartsOtherProgramsWithTheParametersReadByWindowsRules) {
    testing::ScratchFolder folder;
    auto script = folder / "installer.sh";
    testing::write_file(
        script, "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$0.txt\"\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    // Unescaped, the parameters are /P  "a b" c\"d "e\\" f\\g "h""i" "". Two backslashes before a
    // quote give one backslash and end the quoted part; before g they both stay.
    auto result = system_launcher().open(script.string(),
                                         "/P  \"a b\" c\\\"d \"e\\\\\" f\\\\g \"h\"\"i\" \"\"");
    ASSERT_TRUE(result) << result.error().text;
    EXPECT_GT(*result, 32);
    int status = 0;
    // The script must have ended before its output is read.
    ASSERT_GT(waitpid(-1, &status, 0), 0);
    EXPECT_EQ(status, 0);
    auto text = testing::read_file(folder / "installer.sh.txt");
    EXPECT_EQ(std::string(text.begin(), text.end()),
              "[/P]\n[a b]\n[c\"d]\n[e\\]\n[f\\\\g]\n[h\"i]\n[]\n");
}

TEST(LinuxLauncher, ReportsAProgramThatCannotStart) {
    testing::ScratchFolder folder;
    auto result = system_launcher().open((folder / "missing").string(), "");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text,
              "could not start " + (folder / "missing").string() + ": No such file or directory");
}

}  // namespace
}  // namespace tamri
