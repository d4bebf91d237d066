/*
 * Pins the exact command lines that start a Windows installer. installer_command() takes the
 * program from the installer kind and the switches from the install mode, then adds the launch and
 * extra arguments. NSIS lines follow the quoting pinned for quote_windows_argument(), and MSI
 * lines the escaping pinned for escape_installer_property_argument(), as there the arguments sit
 * inside a quoted property. The last test covers the step after that, turning the launch code into
 * success or an error.
 */
#include "update/installer_command.h"

#include <gtest/gtest.h>

#include "fakes/fake_launcher.h"
#include "update/launch_result.h"

namespace tamri {
namespace {

using Args = std::vector<std::string>;

// Both paths contain spaces. The NSIS path is the program itself and stays unquoted, while the MSI
// path is a parameter and needs quotes.
const InstallerFile kExe{InstallerKind::nsis,
                         "C:\\Users\\Ann\\AppData\\Local\\Temp\\Lumeno "
                         "AI-0.2.0-updater-AbC123\\Lumeno AI-0.2.0-installer.exe"};
const InstallerFile kMsi{InstallerKind::msi,
                         "C:\\Temp\\Lumeno AI-0.2.0-updater-AbC123\\Lumeno AI.msi"};

TEST(InstallerCommand, NsisLinesForEveryMode) {
    struct Case {
        InstallMode mode;
        Args launch, extra;
        std::string_view parameters;
    };
    // basic_ui has no /P or /S and also drops /R. /ARGS is written even with nothing to pass, and
    // the extra arguments follow the launch arguments.
    const Case cases[] = {
        {InstallMode::passive, {}, {}, "/P /UPDATE /R /ARGS"},
        {InstallMode::passive, {"--minimized"}, {}, "/P /UPDATE /R /ARGS --minimized"},
        {InstallMode::quiet, {"--minimized"}, {}, "/S /UPDATE /R /ARGS --minimized"},
        {InstallMode::basic_ui, {"--minimized"}, {}, "/UPDATE /ARGS --minimized"},
        {InstallMode::passive, {"a b", "c"}, {}, "/P /UPDATE /R /ARGS \"a b\" c"},
        {InstallMode::quiet,
         {"--minimized"},
         {"/D=C:\\x", "/NCRC"},
         "/S /UPDATE /R /ARGS --minimized /D=C:\\x /NCRC"},
        {InstallMode::basic_ui, {}, {"/LOG"}, "/UPDATE /ARGS /LOG"},
    };
    for (const auto& c : cases) {
        auto command = installer_command(kExe, c.mode, c.launch, c.extra, "C:\\Windows");
        EXPECT_EQ(command.program, kExe.path.string());
        EXPECT_EQ(command.parameters, c.parameters);
    }
}

TEST(InstallerCommand, MsiLinesForEveryMode) {
    const std::string path = "\"C:\\Temp\\Lumeno AI-0.2.0-updater-AbC123\\Lumeno AI.msi\"";
    struct Case {
        InstallMode mode;
        Args launch, extra;
        std::string parameters;
    };
    // Here the extra arguments come before the properties, unlike in the NSIS line. In the last
    // case "a b" becomes ""a b"" and the empty argument """", joined by a space inside one outer
    // pair of quotes.
    const Case cases[] = {
        {InstallMode::passive,
         {},
         {},
         "/i " + path + " /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"\""},
        {InstallMode::quiet,
         {"--minimized"},
         {},
         "/i " + path + " /quiet /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"--minimized\""},
        {InstallMode::basic_ui,
         {"--minimized", "x"},
         {"/l*v", "C:\\log.txt"},
         "/i " + path +
             " /qb+ /promptrestart /l*v C:\\log.txt AUTOLAUNCHAPP=True "
             "LAUNCHAPPARGS=\"--minimized x\""},
        {InstallMode::passive,
         {"a b", ""},
         {},
         "/i " + path +
             " /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"\"\"a b\"\" \"\"\"\"\""},
    };
    for (const auto& c : cases) {
        auto command = installer_command(kMsi, c.mode, c.launch, c.extra, "C:\\Windows");
        EXPECT_EQ(command.program, "C:\\Windows\\System32\\msiexec.exe");
        EXPECT_EQ(command.parameters, c.parameters);
    }
    // With no Windows directory known, the bare name is used and finding the program is left to
    // the system.
    EXPECT_EQ(installer_command(kMsi, InstallMode::passive, {}, {}, std::nullopt).program,
              "msiexec.exe");
    EXPECT_EQ(installer_command(kMsi, InstallMode::passive, {}, {}, "D:\\WinNT").program,
              "D:\\WinNT\\System32\\msiexec.exe");
}

TEST(InstallerCommand, QuotesLaunchArgumentsByTheWindowsRules) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"--minimized", "--minimized"},
        {"", "\"\""},
        {"a b", "\"a b\""},
        {"a\tb", "\"a\tb\""},
        {"/x", "\"/x\""},
        {"C:/dir", "\"C:/dir\""},
        {"a\"b", "a\\\"b"},
        {"a\\\"b", "a\\\\\\\"b"},
        {"a\\b", "a\\b"},
        {"a\\\\b", "a\\\\b"},
        {"dir\\", "dir\\"},
        {"my dir\\", "\"my dir\\\\\""},
        {"my dir\\\\", "\"my dir\\\\\\\\\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"\"", "\\\""},
        {"x\ny", "x\ny"},
    };
    for (auto [arg, quoted] : cases) EXPECT_EQ(quote_windows_argument(arg), quoted) << arg;
}

TEST(InstallerCommand, EscapesLaunchArgumentsForTheInstallerProperty) {
    // The result goes inside a quoted property, so a surrounding quote is written twice and a
    // quote within the argument four times. If the argument starts with a dash and has an equals
    // sign, just the part after the first one is quoted: --name=a b gives --name=""a b"", while
    // name=a b is quoted whole. A tab does not call for quotes here.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"--minimized", "--minimized"},
        {"", "\"\"\"\""},
        {"a b", "\"\"a b\"\""},
        {"a\"b", "\"\"a\"\"\"\"b\"\""},
        {"--name=a b", "--name=\"\"a b\"\""},
        {"-x=say \"hi\"", "-x=\"\"say \"\"\"\"hi\"\"\"\"\"\""},
        {"--flag=value", "--flag=value"},
        {"name=a b", "\"\"name=a b\"\""},
        {"-flag a=b c", "-flag a=\"\"b c\"\""},
        {"a\tb", "a\tb"},
        {"C:\\dir\\", "C:\\dir\\"},
    };
    for (auto [arg, escaped] : cases)
        EXPECT_EQ(escape_installer_property_argument(arg), escaped) << arg;
}

TEST(LaunchResult, MapsTheShellResultCodes) {
    // Codes up to 32 are failures. 27 and 31 share one text, as do 28 to 30, and codes without a
    // text of their own, such as 4 or -1, are reported by number.
    const std::pair<std::intptr_t, std::string_view> cases[] = {
        {0, "the system is out of memory or resources"},
        // The system's own error numbers: the system's text, not ours.
        {2, "system text 2"},
        {3, "system text 3"},
        {5, "system text 5"},
        {8, "system text 8"},
        {11, "system text 11"},
        {26, "a sharing violation occurred"},
        {27, "no application is associated with the installer"},
        {31, "no application is associated with the installer"},
        {28, "the DDE transaction failed"},
        {29, "the DDE transaction failed"},
        {30, "the DDE transaction failed"},
        {32, "the specified DLL was not found"},
        {1, "ShellExecuteW failed with code 1"},
        {4, "ShellExecuteW failed with code 4"},
        {25, "ShellExecuteW failed with code 25"},
        {-1, "ShellExecuteW failed with code -1"},
    };
    FakeLauncher launcher;
    for (auto [code, text] : cases) {
        auto result = check_launch_result(code, launcher);
        ASSERT_FALSE(result) << code;
        EXPECT_EQ(result.error().text, text);
    }
    // 33 is the lowest code that counts as started, right above the last failure in the table.
    for (std::intptr_t started : {33, 42, 0x7fff0000})
        EXPECT_TRUE(check_launch_result(started, launcher));
}

}  // namespace
}  // namespace tamri
