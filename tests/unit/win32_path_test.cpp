/*
 * Checks the Windows path functions, which work on text alone and take both slashes as separators.
 * The root decides most results: a drive with a slash, a bare drive, a lone slash or a
 * \\server\share prefix each behave differently when a path is split, normalised, joined or
 * resolved. resolve() also needs a current folder, passed in as an argument. The last test covers
 * the reserved device names.
 */
#include "base/win32_path.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tamri {
namespace {

// Expected values as web pages' path helpers give them for Windows paths.
TEST(Win32Path, SplitsPathsIntoFolderNameAndExtension) {
    struct Case {
        std::string path, basename, dirname, extname;
    };
    // A share is a root, so the dirname of \\server\share is itself and that of
    // \\server\share\file keeps its closing backslash. An extension starts at the last dot, and a
    // dot that opens the name does not count, so .profile has none.
    const Case cases[] = {
        {"", "", ".", ""},
        {"\\", "", "\\", ""},
        {"C:", "", "C:", ""},
        {"C:\\", "", "C:\\", ""},
        {"C:name.txt", "name.txt", "C:", ".txt"},
        {"C:\\Users\\ana\\notes.md", "notes.md", "C:\\Users\\ana", ".md"},
        {"C:/Users/ana/", "ana", "C:/Users", ""},
        {"\\a", "a", "\\", ""},
        {"a\\b/c", "c", "a\\b", ""},
        {"a\\\\b", "b", "a\\", ""},
        {"\\\\server\\share", "share", "\\\\server\\share", ""},
        {"\\\\server\\share\\file", "file", "\\\\server\\share\\", ""},
        {"//server/share/dir/file.tar.gz", "file.tar.gz", "//server/share/dir", ".gz"},
        {"x\\.profile", ".profile", "x", ""},
        {"x\\..", "..", "x", ""},
        {"a.", "a.", ".", "."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(win32_path::basename(c.path), c.basename) << c.path;
        EXPECT_EQ(win32_path::dirname(c.path), c.dirname) << c.path;
        EXPECT_EQ(win32_path::extname(c.path), c.extname) << c.path;
    }
    EXPECT_EQ(win32_path::basename("C:\\x\\index.html", ".html"), "index");
    // The suffix is not removed when it is the whole name, which would leave nothing.
    EXPECT_EQ(win32_path::basename("C:\\x\\.html", ".html"), ".html");
}

TEST(Win32Path, AbsoluteMeansRootedNotDriveRelative) {
    for (const char* p : {"C:\\x", "c:/x", "\\x", "/x", "\\\\server\\share"})
        EXPECT_TRUE(win32_path::is_absolute(p)) << p;
    // A drive alone is not a root: C:x depends on the current folder of drive C. A digit is no
    // drive letter, so 1:\x is relative.
    for (const char* p : {"", "x", "C:", "C:x", "1:\\x"}) EXPECT_FALSE(win32_path::is_absolute(p)) << p;
}

TEST(Win32Path, NormalizesAndJoinsWithBackslashes) {
    // A closing separator survives, and an empty result becomes a dot. Without a root, .. steps
    // that have nothing left to cancel are kept: C:a\..\.. ends as C:.. because the folder it
    // starts from is unknown.
    const std::pair<std::string, std::string> normalized[] = {
        {"", "."},
        {"a\\", "a\\"},
        {"C:\\a\\\\b\\.\\c\\..\\", "C:\\a\\b\\"},
        {"C:/a/../../b", "C:\\b"},  // never above the root
        {"C:", "C:."},
        {"C:a\\..\\..", "C:.."},
        {"..\\a\\..\\..", "..\\.."},
        {"/a/b", "\\a\\b"},
        {"//server/share/x/../y", "\\\\server\\share\\y"},
        {"\\\\server\\share", "\\\\server\\share\\"},
        {"\\\\server", "\\server"},  // no share: rooted on the current drive
    };
    for (const auto& [path, out] : normalized) EXPECT_EQ(win32_path::normalize(path), out) << path;

    // Empty parts add nothing, and the joined text is normalised. \\server and share make a UNC
    // root because the first part already starts with two backslashes.
    const std::pair<std::vector<std::string>, std::string> joined[] = {
        {{}, "."},
        {{"", ""}, "."},
        {{"C:\\a", "b", "..\\c"}, "C:\\a\\c"},
        {{"a", "", "b/"}, "a\\b\\"},
        {{"\\\\server", "share", "x"}, "\\\\server\\share\\x"},
        {{"/", "/a"}, "\\a"},  // separators the joining ran together make no UNC name
    };
    for (const auto& [parts, out] : joined) EXPECT_EQ(win32_path::join(parts), out) << out;
}

TEST(Win32Path, ResolvesAgainstTheCurrentFolderOfTheRightDrive) {
    const std::string cwd = "C:\\work\\project";
    struct Case {
        std::vector<std::string> parts;
        // Empty when no current folder is known; then a path resolves only if it has a drive and a
        // root of its own.
        std::string cwd;
        std::optional<std::string> out;
    };
    // A later part on another drive discards earlier ones: D:\a then C:b starts again from the
    // current folder on C. Drive letters compare without case, so c:\a then C:b stays together as
    // C:\a\b. For a UNC path the .. steps stop at \\srv\share.
    const Case cases[] = {
        {{}, cwd, cwd},
        {{"x"}, cwd, "C:\\work\\project\\x"},
        {{"..", "..", "..", "x"}, cwd, "C:\\x"},
        {{"D:\\data", "a", "..\\b/"}, cwd, "D:\\data\\b"},
        {{"\\top", "x"}, cwd, "C:\\top\\x"},
        {{"C:x"}, cwd, "C:\\work\\project\\x"},
        {{"D:x"}, cwd, "D:\\x"},  // another drive's folder is not known: its root
        {{"D:\\a", "C:b"}, cwd, "C:\\work\\project\\b"},
        {{"c:\\a", "C:b"}, cwd, "C:\\a\\b"},
        {{"\\\\srv\\share\\a", "..\\..\\b"}, cwd, "\\\\srv\\share\\b"},
        {{"C:\\"}, cwd, "C:\\"},
        {{"C:\\x"}, "", "C:\\x"},
        {{"x"}, "", std::nullopt},
        {{"\\x"}, "", std::nullopt},
        {{"C:x"}, "", std::nullopt},
    };
    for (const Case& c : cases) {
        // back() on an empty list is undefined, hence the check before the last part is printed.
        EXPECT_EQ(win32_path::resolve(c.parts, c.cwd), c.out)
            << (c.parts.empty() ? "" : c.parts.back()) << " in " << c.cwd;
    }
}

TEST(Win32Path, DeviceNamesAreTakenWithAnyExtensionAndCase) {
    // COM\xC2\xB9 is COM followed by a superscript one.
    for (const char* part :
         {"NUL", "nul", "CON", "PRN", "AUX.txt", "COM1", "com9", "COM0", "COM\xC2\xB9", "LPT1.exe",
          "lpt\xC2\xB3.log", "CONIN$", "conout$", "NUL.tar.gz", "NUL .txt", "CON  "})
        EXPECT_TRUE(win32_path::is_device_name(part)) << part;
    // Near misses. Spaces after the name are ignored above, but one before it makes another name.
    // COM takes one digit, so COM10 is free, and C2 B4 is an accent, not a superscript digit.
    for (const char* part :
         {"", "NULL", "CONSOLE.exe", "nul-setup.exe", "COM10", "COM", "LPTX", "AUXI.txt", "CONIN",
          "CONIN$$", "COM\xC2\xB4", "setup.exe", ".NUL", " NUL", "x.NUL", "CLOCK$"})
        EXPECT_FALSE(win32_path::is_device_name(part)) << part;
}

}  // namespace
}  // namespace tamri
