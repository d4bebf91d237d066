/*
 * Checks path helpers against tables of inputs and exact results: the first test takes paths
 * apart, the second puts them together. Each row feeds one path to three functions, so their
 * answers for the same input stand side by side. Nothing here touches the disk: resolve gets its
 * current folder as an argument, which keeps the results independent of where the test runs.
 */
#include "base/posix_path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tamri {
namespace {

// Expected values as web pages' path helpers give them for POSIX paths.
TEST(PosixPath, SplitsPathsIntoFolderNameAndExtension) {
    struct Case {
        std::string path, basename, dirname, extname;
    };
    // A leading dot starts no extension, so ".a" has none, but a dot at the end does: "a." gives
    // ".". Trailing slashes are dropped before the name is taken, as in "/a/b//", which gives "b"
    // and "/a".
    const Case cases[] = {
        {"", "", ".", ""},
        {"/", "", "/", ""},
        {"//", "", "/", ""},
        {"a", "a", ".", ""},
        {"a/", "a", ".", ""},
        {"/a/", "a", "/", ""},
        {"//a", "a", "//", ""},
        {"/a//b", "b", "/a/", ""},
        {"/a/b//", "b", "/a", ""},
        {"a/b/c", "c", "a/b", ""},
        {".", ".", ".", ""},
        {"..", "..", ".", ""},
        {"...", "...", ".", "."},
        {".a", ".a", ".", ""},
        {".a.b", ".a.b", ".", ".b"},
        {"a.", "a.", ".", "."},
        {"..a", "..a", ".", ".a"},
        {"/x/.profile", ".profile", "/x", ""},
        {"/x/y.tar.gz/", "y.tar.gz", "/x", ".gz"},
        {"a b/ c.d ", " c.d ", "a b", ".d "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(posix_path::basename(c.path), c.basename) << c.path;
        EXPECT_EQ(posix_path::dirname(c.path), c.dirname) << c.path;
        EXPECT_EQ(posix_path::extname(c.path), c.extname) << c.path;
    }
    EXPECT_EQ(posix_path::basename("/site/index.html", ".html"), "index");
    EXPECT_EQ(posix_path::basename("/site/index.html/", ".html"), "index");
    EXPECT_EQ(posix_path::basename("/site/.html", ".html"), ".html");  // nothing would be left
    // The suffix must match the very end: ".htm" occurs in the name but does not end it, so
    // nothing is cut.
    EXPECT_EQ(posix_path::basename("/site/index.html", ".htm"), "index.html");
    EXPECT_TRUE(posix_path::is_absolute("/x"));
    EXPECT_TRUE(posix_path::is_absolute("//"));
    EXPECT_FALSE(posix_path::is_absolute("x/"));
    EXPECT_FALSE(posix_path::is_absolute(""));
}

TEST(PosixPath, NormalisesJoinsAndResolves) {
    struct Case {
        std::string path, normalized, joined_after_x, resolved;  // resolved against /cwd/d
    };
    // normalize and join keep a trailing slash, resolve drops it. In "a/../.." the first ".." uses
    // up "a" and the second is left over: alone it stays "..", after "x" it gives ".", and from
    // /cwd/d it climbs to /cwd.
    const Case cases[] = {
        {"", ".", "x", "/cwd/d"},
        {"/", "/", "x/", "/"},
        {"a/", "a/", "x/a/", "/cwd/d/a"},
        {"./", "./", "x/", "/cwd/d"},
        {"../", "../", "./", "/cwd"},
        {"a/../..", "..", ".", "/cwd"},
        {"a/../", "./", "x/", "/cwd/d"},
        {"/..", "/", ".", "/"},  // nothing above the root
        {"/../a/./b/../c", "/a/c", "a/c", "/a/c"},
        {"../../a", "../../a", "../a", "/a"},
        {"a//b//../c/", "a/c/", "x/a/c/", "/cwd/d/a/c"},
        {"...//a", ".../a", "x/.../a", "/cwd/d/.../a"},
        {"/a/b/c/../../..//", "/", "x/", "/"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(posix_path::normalize(c.path), c.normalized) << c.path;
        // join only strings the parts together, so a leading slash in the second part does not
        // start again at the root as it does for resolve.
        std::vector<std::string> after_x{"x", c.path};
        EXPECT_EQ(posix_path::join(after_x), c.joined_after_x) << c.path;
        std::vector<std::string> one{c.path};
        EXPECT_EQ(posix_path::resolve(one, "/cwd/d"), c.resolved) << c.path;
    }
    EXPECT_EQ(posix_path::join(std::vector<std::string>{}), ".");
    EXPECT_EQ(posix_path::join(std::vector<std::string>{"", ""}), ".");
    // The rightmost absolute part wins; empty parts are skipped.
    EXPECT_EQ(posix_path::resolve(std::vector<std::string>{"/a", "/b", "c", "", "../d"}, "/cwd"),
              "/b/d");
    EXPECT_EQ(posix_path::resolve(std::vector<std::string>{}, "/cwd/"), "/cwd");
}

}  // namespace
}  // namespace tamri
