/*
 * Drives the Linux autostart implementation against a scratch configuration folder and checks the
 * desktop entry it leaves on disk. The fixture points XDG_CONFIG_HOME into a fresh folder under
 * /tmp, so that enable(), disable() and is_enabled() work on files the tests can read, plant or
 * block. Some tests let enable() write the entry and compare its text; others write an entry by
 * hand and ask is_enabled() about it. The variable belongs to the whole process, so it is set
 * before an Autostart is made and its override ends before the folder is removed.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "fakes/scoped_env.h"
#include "fakes/time_limit.h"
#include "platform/autostart.h"

namespace tamri {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so a missing entry shows up as a failed
// comparison.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    // The stream is a temporary: it closes at the end of this statement, so the text is on disk
    // before the code under test looks.
    std::ofstream(path, std::ios::binary) << text;
}

class XdgAutostartTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/autostart-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        // Only named here, not created: enable() has to make this folder itself.
        config_ = root_ / "config";
        xdg_.emplace("XDG_CONFIG_HOME", config_.c_str());
    }
    void TearDown() override {
        xdg_.reset();
        fs::permissions(root_, fs::perms::owner_all);
        fs::remove_all(root_);
    }

    std::unique_ptr<Autostart> autostart(std::string exe = "/opt/lumeno/tamri-desktop") {
        return make_system_autostart({"Lumeno AI", std::move(exe), {"--minimized"}});
    }
    fs::path entry() const { return config_ / "autostart" / "Lumeno AI.desktop"; }

    fs::path root_;
    fs::path config_;
    std::optional<ScopedEnv> xdg_;
};

// The leading newline in the search keeps a key that merely ends in "Exec" from matching. In
// "[Desktop Entry]\nExec=/x\n" it is found at 15, the value starts at 21 and the next newline is
// at 23, which gives "/x".
std::string exec_value(const std::string& entry) {
    auto pos = entry.find("\nExec=");
    if (pos == std::string::npos) return "";
    pos += 6;
    return entry.substr(pos, entry.find('\n', pos) - pos);
}

TEST_F(XdgAutostartTest, EnableWritesTheEntryCreatingPrivateFolders) {
    auto a = autostart();
    EXPECT_EQ(a->is_enabled(), false);
    ASSERT_TRUE(a->enable());

    EXPECT_EQ(read_file(entry()),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Lumeno AI\n"
              "Exec=\"/opt/lumeno/tamri-desktop\" --minimized\n"
              "Icon=com.kestrova.ai.desktop\n"
              "Terminal=false\n"
              "X-GNOME-Autostart-enabled=true\n");
    EXPECT_EQ(a->is_enabled(), true);
    // Both folders were made by enable(), so their modes are its doing; the mask leaves only the
    // permission bits, and 0700 shuts out everyone but the owner.
    for (const fs::path& folder : {config_, config_ / "autostart"}) {
        struct stat st {};
        ASSERT_EQ(stat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
    }
    // Only the entry is left: no temporary file.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(config_ / "autostart"))
        names.push_back(e.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"Lumeno AI.desktop"});
}

// Two layers of escaping meet here. Quoting puts a backslash before a quote, dollar, backtick or
// backslash, then the file's string escaping doubles each backslash: one backslash in the path
// ends up as four. A newline or tab meets only the second layer and becomes a single \n or \t, and
// a percent sign is doubled, as a lone one would start a field code.
TEST_F(XdgAutostartTest, ExecLineQuotesThenEscapesTheValue) {
    struct Case {
        std::string exe;
        std::string exec;  // as it stands in the file
    };
    const Case cases[] = {
        {"/opt/a b/x", R"("/opt/a b/x" --minimized)"},
        {"/opt/\"q\"/x", R"("/opt/\\"q\\"/x" --minimized)"},
        {"/opt/$HOME/`id`/x", R"("/opt/\\$HOME/\\`id\\`/x" --minimized)"},
        {"/opt/back\\slash/x", R"("/opt/back\\\\slash/x" --minimized)"},
        {"/opt/100%/x", R"("/opt/100%%/x" --minimized)"},
        {"/opt/a\nExec=evil/x", R"("/opt/a\nExec=evil/x" --minimized)"},
        {"/opt/tab\there/x", R"("/opt/tab\there/x" --minimized)"},
        {"/opt/Zoë/x", R"("/opt/Zoë/x" --minimized)"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(autostart(c.exe)->enable());
        std::string text = read_file(entry());
        EXPECT_EQ(exec_value(text), c.exec) << c.exe;
        // Nothing in the path can start a line of its own.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 7) << c.exe;
    }
}

TEST_F(XdgAutostartTest, ArgumentsAreQuotedOnlyWhenTheyNeedIt) {
    // The space forces quotes, the empty argument needs them to exist at all, and 50% is only
    // doubled. The program's path is quoted even when it is as plain as /x.
    auto a = make_system_autostart({"Lumeno AI", "/x", {"--minimized", "a b", "", "50%"}});
    ASSERT_TRUE(a->enable());
    EXPECT_EQ(exec_value(read_file(entry())), R"("/x" --minimized "a b" "" 50%%)");
}

// Keys count only inside [Desktop Entry], with blanks around the equals sign and a trailing
// carriage return ignored. Hidden[de] is a different key, and an empty file has no mark against
// it, so it reads as enabled.
TEST_F(XdgAutostartTest, DisabledMarksInTheMainGroupTurnTheEntryOff) {
    struct Case {
        std::string body;
        bool enabled;
    };
    const std::string head = "[Desktop Entry]\nType=Application\nExec=/x\n";
    const Case cases[] = {
        {head, true},
        {head + "Hidden=true\n", false},
        {head + "Hidden = true\n", false},
        {head + "Hidden=1\n", false},
        {head + "Hidden=false\n", true},
        {head + "X-GNOME-Autostart-enabled=false\n", false},
        {head + "X-GNOME-Autostart-enabled\t=  false\r\n", false},
        {head + "X-GNOME-Autostart-enabled=true\n", true},
        {head + "#Hidden=true\n", true},
        {head + "Hidden[de]=true\n", true},
        {head + "Hidden=true\nHidden=false\n", true},  // the last one counts
        {head + "[Desktop Action x]\nHidden=true\nX-GNOME-Autostart-enabled=false\n", true},
        {"[Other]\nHidden=true\n" + head, true},
        {"", true},
    };
    for (const Case& c : cases) {
        write_file(entry(), c.body);
        EXPECT_EQ(autostart()->is_enabled(), c.enabled) << c.body;
    }
}

TEST_F(XdgAutostartTest, EnableOverwritesADisabledEntry) {
    write_file(entry(),
               "[Desktop Entry]\nExec=/old\nHidden=true\nX-GNOME-Autostart-enabled=false\n");
    auto a = autostart();
    EXPECT_EQ(a->is_enabled(), false);
    ASSERT_TRUE(a->enable());
    EXPECT_EQ(a->is_enabled(), true);
    std::string text = read_file(entry());
    EXPECT_EQ(text.find("Hidden"), std::string::npos);
    EXPECT_EQ(exec_value(text), R"("/opt/lumeno/tamri-desktop" --minimized)");
}

TEST_F(XdgAutostartTest, DisableRemovesTheEntryAndMissingIsDone) {
    auto a = autostart();
    EXPECT_TRUE(a->disable());  // nothing there, not even the folder
    ASSERT_TRUE(a->enable());
    ASSERT_TRUE(a->disable());
    EXPECT_FALSE(fs::exists(entry()));
    EXPECT_EQ(a->is_enabled(), false);
    EXPECT_TRUE(a->disable());
}

TEST_F(XdgAutostartTest, APipeInTheEntrysPlaceIsNoEntryAndHoldsNothingUp) {
    fs::create_directories(entry().parent_path());
    ASSERT_EQ(mkfifo(entry().c_str(), 0600), 0);
    auto a = autostart();
    // Opening a pipe for reading waits until someone opens it for writing, and nobody does here.
    // The lambda may capture by reference, as returns_within either joins its thread or ends the
    // program.
    testing::returns_within(
        std::chrono::seconds(10),
        [&] {
            auto r = a->is_enabled();
            ASSERT_FALSE(r);
            EXPECT_NE(r.error().text.find("not a regular file"), std::string::npos)
                << r.error().text;
        },
        "reading a pipe in place of the entry");
    ASSERT_TRUE(a->enable());  // replaces it
    EXPECT_EQ(a->is_enabled(), true);
}

TEST_F(XdgAutostartTest, AutostartPathThatIsAFileFailsEnableOnly) {
    write_file(config_ / "autostart", "not a folder");
    auto a = autostart();
    auto r = a->enable();
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().text.find("Not a directory"), std::string::npos) << r.error().text;
    EXPECT_NE(r.error().text.find(config_ / "autostart"), std::string::npos) << r.error().text;
    // No entry can exist below a plain file, so asking and disabling have clear answers; only
    // enabling needs the folder.
    EXPECT_EQ(a->is_enabled(), false);
    EXPECT_TRUE(a->disable());
}

TEST_F(XdgAutostartTest, ReadOnlyFolderFailsEnableAndKeepsTheOldEntry) {
    if (geteuid() == 0) GTEST_SKIP() << "permission bits do not refuse root";
    write_file(entry(), "[Desktop Entry]\nExec=/old\nHidden=true\n");
    // Creating, replacing and removing a file need write permission on its folder, not on the
    // file. Reading stays possible.
    fs::permissions(config_ / "autostart", fs::perms::owner_read | fs::perms::owner_exec);
    auto a = autostart();
    auto r = a->enable();
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().text.find("Permission denied"), std::string::npos) << r.error().text;
    EXPECT_FALSE(a->disable());
    // Write permission comes back before TearDown, which could not empty the folder without it.
    fs::permissions(config_ / "autostart", fs::perms::owner_all);
    EXPECT_EQ(read_file(entry()), "[Desktop Entry]\nExec=/old\nHidden=true\n");
}

TEST_F(XdgAutostartTest, WithoutAnAbsoluteXdgConfigHomeTheHomeFolderIsUsed) {
    fs::path home = root_ / "home";
    ScopedEnv h("HOME", home.c_str());
    for (const char* xdg : {static_cast<const char*>(nullptr), "", "relative/config"}) {
        ScopedEnv x("XDG_CONFIG_HOME", xdg);
        auto a = autostart();
        ASSERT_TRUE(a->enable());
        EXPECT_TRUE(fs::exists(home / ".config" / "autostart" / "Lumeno AI.desktop"));
        // Removes the entry so that the next round's exists() check can only be met by that
        // round's own enable().
        ASSERT_TRUE(a->disable());
    }
}

}  // namespace
}  // namespace tamri
