#include "app/page_bridge.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/utf8_path.h"
#include "config/permissions.h"
#include "fakes/app_fakes.h"
#include "update/installer_kind.h"

namespace tamri {
namespace {

using json = nlohmann::json;

constexpr const char* kSplash = "tamri://desktop.invalid/index.html";
constexpr const char* kEngine = "http://127.0.0.1:47821/desktop/enter?token=abc";

// Every command name the program defines, granted or not.
std::vector<std::string> all_commands() {
    std::vector<std::string> out;
    for (auto areas : {core_permission_areas(), service_permission_areas()}) {
        for (const PermissionArea& a : areas) {
            for (auto n : a.default_commands) out.emplace_back(n);
            for (auto n : a.other_commands) out.emplace_back(n);
        }
    }
    return out;
}

std::string message(const std::string& cmd, json args = json::object()) {
    return json{{"cmd", cmd}, {"args", std::move(args)}}.dump();
}

std::string refusal(const std::string& cmd) {
    return json{{"error", "command " + cmd + " is not allowed for this page"}}.dump();
}

struct Bridge : ::testing::Test {
    Bridge() {
        f.shell.window = std::make_unique<fakes::FakeWindow>(
            f.log, WindowSpec{.label = "main", .title = "Lumeno AI", .width = 1024, .height = 700},
            nullptr, nullptr);
    }
    json send(const std::string& msg, const char* page = kSplash, const char* label = "main") {
        std::string reply = handle_page_message(f.app, label, page, msg);
        json parsed = json::parse(reply, nullptr, /*allow_exceptions=*/false);
        EXPECT_TRUE(parsed.is_object() && parsed.size() == 1 &&
                    (parsed.contains("ok") || parsed.contains("error")))
            << reply;
        return parsed;
    }
    fakes::FakeApp f;
};

TEST(PermissionSet, TheDefaultCoreSetHasItsNineAreas) {
    const std::pair<std::string_view, std::size_t> expected[] = {
        {"application", 8}, {"events", 4}, {"images", 5},   {"menus", 22},   {"paths", 8},
        {"resources", 1},   {"tray", 12},  {"webviews", 4}, {"windows", 28},
    };
    auto areas = core_permission_areas();
    ASSERT_EQ(areas.size(), std::size(expected));
    for (std::size_t i = 0; i < areas.size(); ++i) {
        EXPECT_EQ(areas[i].name, expected[i].first);
        EXPECT_EQ(areas[i].default_commands.size(), expected[i].second) << areas[i].name;
    }
    for (const PermissionArea& a : service_permission_areas())
        EXPECT_TRUE(a.default_commands.empty()) << a.name;

    // One grant: the main window, own pages, exactly the nine default sets.
    auto grants = permission_grants();
    ASSERT_EQ(grants.size(), 1u);
    ASSERT_EQ(grants[0].windows.size(), 1u);
    EXPECT_EQ(grants[0].windows[0], kMainWindowLabel);
    EXPECT_FALSE(grants[0].remote_pages);
    ASSERT_EQ(grants[0].default_sets_of.size(), areas.size());
    for (std::size_t i = 0; i < areas.size(); ++i)
        EXPECT_EQ(grants[0].default_sets_of[i], areas[i].name);

    // A name defined twice would make its area ambiguous.
    std::vector<std::string> names = all_commands();
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
}

TEST(PermissionSet, GrantsTheCoreSetToTheMainWindowsOwnPagesOnly) {
    for (const std::string& cmd : all_commands()) {
        const bool core = find_command(cmd)->in_default_set;
        EXPECT_EQ(is_permitted(cmd, "main", PageKind::own), core) << cmd;
        EXPECT_FALSE(is_permitted(cmd, "main", PageKind::remote)) << cmd;
        EXPECT_FALSE(is_permitted(cmd, "other", PageKind::own)) << cmd;
        EXPECT_FALSE(is_permitted(cmd, "", PageKind::own)) << cmd;
    }
    EXPECT_FALSE(find_command("window.frobnicate"));
    EXPECT_FALSE(is_permitted("window.frobnicate", "main", PageKind::own));
    EXPECT_FALSE(is_permitted("", "main", PageKind::own));
}

// Only what the shell serves as its page counts as ours: another spelling
// that the page host answers with "not found" is nobody's page.
TEST(PageKind, OnlyOurPagesAsTheShellServesThemAreOwnPages) {
    const std::pair<const char*, PageKind> cases[] = {
        {kSplash, PageKind::own},
        {"TAMRI://desktop.invalid/recovery.html?x#y", PageKind::own},  // the scheme is lower-cased
        {"tamri://desktop.invalid/", PageKind::remote},
        {"tamri://desktop.invalid/other.html", PageKind::remote},
        {"tamri://desktop.invalid/%69ndex.html", PageKind::remote},
        {"tamri://desktop.invalid:80/index.html", PageKind::remote},
        {"tamri://user@desktop.invalid/index.html", PageKind::remote},
        {kEngine, PageKind::remote},
        {"http://desktop.invalid/index.html", PageKind::remote},
        {"tamri://desktop.invalid.example.com/", PageKind::remote},
        {"tamri://DESKTOP.invalid/", PageKind::remote},  // an opaque host keeps its case
        {"tamri://elsewhere/index.html", PageKind::remote},
        {"tamri:desktop.invalid/index.html", PageKind::remote},
        {"about:blank", PageKind::remote},
        {"data:text/html,<p>hi", PageKind::remote},
        {"", PageKind::remote},
        {"not a url", PageKind::remote},
    };
    for (const auto& [url, kind] : cases) EXPECT_EQ(page_kind(url), kind) << url;
}

TEST_F(Bridge, TheEnginesInterfaceIsRefusedEveryCommand) {
    std::vector<std::string> commands = all_commands();
    commands.push_back("window.frobnicate");  // unknown: the same answer
    for (const std::string& cmd : commands) {
        EXPECT_EQ(handle_page_message(f.app, "main", kEngine, message(cmd)), refusal(cmd)) << cmd;
        EXPECT_EQ(handle_page_message(f.app, "main", "about:blank", message(cmd)), refusal(cmd));
    }
}

TEST_F(Bridge, TheSplashPageIsAnswered) {
    EXPECT_EQ(send(message("window.title")), json({{"ok", "Lumeno AI"}}));
    EXPECT_EQ(send(message("window.is_visible")), json({{"ok", true}}));
    f.shell.window->visible = false;
    EXPECT_EQ(send(message("window.is_visible")), json({{"ok", false}}));
    EXPECT_EQ(send(message("window.inner_size")),
              json({{"ok", {{"width", 1024}, {"height", 700}}}}));
    EXPECT_EQ(send(message("app.name")), json({{"ok", "Lumeno AI"}}));
    EXPECT_EQ(send(message("app.version")), json({{"ok", "0.1.0"}}));
    EXPECT_EQ(send(message("app.identifier")), json({{"ok", "com.kestrova.ai.desktop"}}));
    EXPECT_EQ(send(message("app.supports_multiple_windows")), json({{"ok", false}}));
    json kind = this_build_installer_kind()
                    ? json(std::string(installer_kind_name(this_build_installer_kind())))
                    : json(nullptr);
    EXPECT_EQ(send(message("app.installer_kind")), json({{"ok", kind}}));
    // Args may be left out or null.
    EXPECT_EQ(send(R"({"cmd":"app.version"})"), json({{"ok", "0.1.0"}}));
    EXPECT_EQ(send(R"({"cmd":"app.version","args":null,"extra":[1]})"), json({{"ok", "0.1.0"}}));
}

TEST_F(Bridge, ChangingCommandsAndServiceCommandsAreRefusedEverywhere) {
    for (const std::string& cmd : all_commands()) {
        if (find_command(cmd)->in_default_set) continue;
        for (const char* page : {kSplash, kEngine})
            EXPECT_EQ(send(message(cmd), page), json::parse(refusal(cmd))) << cmd << " " << page;
    }
    // Nothing of what they ask happened.
    EXPECT_TRUE(f.log.empty());
    EXPECT_TRUE(f.opener.opened.empty());
    EXPECT_TRUE(f.dialogs.shown.empty());
    EXPECT_EQ(f.shell.window->spec.title, "Lumeno AI");
    EXPECT_TRUE(f.shell.window->visible);
}

// Going back to the page that was shown acts on the window: only our page
// with "Reload" may ask for it, never the engine's interface or any other.
TEST_F(Bridge, OnlyOurOwnPagesMayReloadTheShownPage) {
    const std::string cmd = "shell.reload_shown_page";
    ASSERT_EQ(std::vector<std::string_view>(own_page_commands().begin(), own_page_commands().end()),
              (std::vector<std::string_view>{cmd, "shell.restart_engine", "shell.open_log_folder",
                                             "shell.splash_painted",
                                             "shell.reload_without_graphics_acceleration"}));
    for (const char* page :
         {kEngine, "http://127.0.0.1:47821/", "about:blank", "", "tamri://elsewhere/recovery.html"})
        EXPECT_EQ(send(message(cmd), page), json::parse(refusal(cmd))) << page;
    EXPECT_EQ(send(message(cmd), "tamri://desktop.invalid/recovery.html", "other"),
              json::parse(refusal(cmd)));
    EXPECT_TRUE(f.log.empty());

    EXPECT_EQ(send(message(cmd), "tamri://desktop.invalid/recovery.html"), json({{"ok", nullptr}}));
    EXPECT_EQ(f.log, (std::vector<std::string>{"window.reload shown page"}));
    f.shell.window->fail_requests = true;
    EXPECT_EQ(send(message(cmd), kSplash), json({{"error", "window request refused"}}));
}

// Restarting the engine and opening the log folder are buttons of our own
// page; the engine's pages, or anything else, are refused them.
TEST_F(Bridge, OnlyOurOwnPagesMayRestartTheEngineOrOpenTheLogFolder) {
    int restarts = 0;
    f.app.set_engine_restarter([&] { ++restarts; });
    for (const std::string cmd : {"shell.restart_engine", "shell.open_log_folder"}) {
        for (const char* page : {kEngine, "http://127.0.0.1:47822/", "about:blank", ""})
            EXPECT_EQ(send(message(cmd), page), json::parse(refusal(cmd))) << cmd << " " << page;
        EXPECT_EQ(send(message(cmd), kSplash, "other"), json::parse(refusal(cmd))) << cmd;
    }
    EXPECT_EQ(restarts, 0);
    EXPECT_TRUE(f.opener.opened.empty());

    EXPECT_EQ(send(message("shell.restart_engine")), json({{"ok", nullptr}}));
    EXPECT_EQ(restarts, 1);
    // Without a log folder there is nothing to open.
    EXPECT_EQ(send(message("shell.open_log_folder")),
              json({{"error", "shell.open_log_folder: the log folder is not known"}}));
}

// Each belongs to one page of ours: the splash page reports its first
// painted frame, and only our page that offers a reload moves the shell off
// the GPU; no other page, ours or not, may.
TEST_F(Bridge, TheGraphicsCommandsBelongToOneOwnPageEach) {
    const std::string recovery = "tamri://desktop.invalid/recovery.html";
    struct Case {
        std::string cmd;
        std::string page;
        std::vector<std::string> done;
    };
    const Case cases[] = {
        {"shell.splash_painted", kSplash, {"window.splash painted"}},
        {"shell.reload_without_graphics_acceleration",
         recovery + "#x",
         {"switch to safe graphics"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cmd);
        for (const std::string& page :
             {std::string(kEngine), std::string("about:blank"),
              std::string("tamri://elsewhere/index.html"),
              std::string("tamri://desktop.invalid/recovery.html"), std::string(kSplash)}) {
            if (page == c.page.substr(0, page.size())) continue;
            EXPECT_EQ(send(message(c.cmd), page.c_str()), json::parse(refusal(c.cmd))) << page;
        }
        EXPECT_EQ(send(message(c.cmd), c.page.c_str(), "other"), json::parse(refusal(c.cmd)));
        EXPECT_TRUE(f.log.empty());
        EXPECT_EQ(send(message(c.cmd), c.page.c_str()), json({{"ok", nullptr}}));
        EXPECT_EQ(f.log, c.done);
        f.log.clear();
    }
    // Without acceleration already, the button reloads the page as "Reload" does.
    EXPECT_EQ(send(message("shell.reload_without_graphics_acceleration"), recovery.c_str()),
              json({{"ok", nullptr}}));
    EXPECT_EQ(f.log, (std::vector<std::string>{"window.reload shown page"}));
}

TEST(BridgeLogFolder, OpensTheLogFolderAsAFileAddress) {
    struct Case {
        const char* folder;
        const char* url;
    };
    const Case cases[] = {
        {"/home/ana/.local/state/com.kestrova.ai.desktop/logs",
         "file:///home/ana/.local/state/com.kestrova.ai.desktop/logs"},
        {"/home/a b/#1?%/logs", "file:///home/a%20b/%231%3F%25/logs"},
        {"C:\\Users\\Ana\\AppData\\Local\\Tamri\\logs",
         "file:///C:/Users/Ana/AppData/Local/Tamri/logs"},
    };
    for (const Case& c : cases) {
        fakes::FakeApp f;
        f.shell.window = std::make_unique<fakes::FakeWindow>(f.log, WindowSpec{.label = "main"},
                                                             nullptr, nullptr);
        App app(f.app.services(), AppFacts{.log_dir = c.folder});
        EXPECT_EQ(handle_page_message(app, "main", kSplash, message("shell.open_log_folder")),
                  R"({"ok":null})");
        EXPECT_THAT(f.opener.opened, ::testing::ElementsAre(c.url)) << c.folder;
        f.opener.refuse = true;  // the opener's own words come back to the page
        EXPECT_EQ(handle_page_message(app, "main", kSplash, message("shell.open_log_folder")),
                  R"({"error":"no default application"})");
    }
}

TEST_F(Bridge, ASecondWindowGetsNothing) {
    for (const std::string& cmd : all_commands())
        EXPECT_EQ(send(message(cmd), kSplash, "other"), json::parse(refusal(cmd))) << cmd;
}

TEST_F(Bridge, GrantedCommandsThisPlatformCannotServeSaySo) {
    const std::set<std::string> served = {
        "app.name",
        "app.version",
        "app.identifier",
        "app.installer_kind",
        "app.platform_version",
        "app.supports_multiple_windows",
        "window.title",
        "window.is_visible",
        "window.inner_size",
        "path.basename",
        "path.dirname",
        "path.extname",
        "path.is_absolute",
        "path.join",
        "path.normalize",
        "path.resolve",
        "path.resolve_directory",
    };
    for (const std::string& cmd : all_commands()) {
        if (!find_command(cmd)->in_default_set || served.contains(cmd)) continue;
        EXPECT_EQ(send(message(cmd)), json({{"error", cmd + " is not available on this platform"}}))
            << cmd;
    }
    // The system version comes from the facts read at start; without it there is no answer.
    EXPECT_EQ(send(message("app.platform_version")),
              json({{"error", "app.platform_version is not available on this platform"}}));
}

TEST_F(Bridge, UntrustedMessagesGetAnErrorReply) {
    const std::string padded = R"({"cmd":"app.version","args":{"x":")";
    std::string oversized = padded + std::string(kMaxPageMessageBytes, 'a') + "\"}}";
    std::string nested = R"({"cmd":"app.version","args":{"x":)" + std::string(200, '[') +
                         std::string(200, ']') + "}}";
    const std::pair<std::string, std::string> cases[] = {
        {"", "message is not valid JSON"},
        {"{", "message is not valid JSON"},
        {"{\"cmd\":\"app.version\"} trailing", "message is not valid JSON"},
        {std::string("{\"cmd\":\"app.version\"}\0x", 23), "message is not valid JSON"},
        {"{\"cmd\":\"\xff\"}", "message is not valid JSON"},
        {"[\"app.version\"]", "message is not a JSON object"},
        {"\"app.version\"", "message is not a JSON object"},
        {"null", "message is not a JSON object"},
        {"{}", "message names no command"},
        {R"({"cmd":42})", "message names no command"},
        {R"({"cmd":""})", "message names no command"},
        {R"({"cmd":")" + std::string(129, 'a') + "\"}", "message names no command"},
        {R"({"cmd":"app.version","args":[]})", "args must be an object"},
        {R"({"cmd":"app.version","args":"x"})", "args must be an object"},
        {R"({"cmd":"app.version","cmd":"process.exit"})", "message repeats a key"},
        {oversized, "message is larger than 65536 bytes"},
        {nested, "message is not valid JSON: JSON nesting is deeper than 16 levels"},
    };
    for (const auto& [msg, error] : cases) {
        for (const char* page : {kSplash, kEngine}) {
            json reply = send(msg, page);
            ASSERT_TRUE(reply.contains("error")) << msg.substr(0, 80);
            EXPECT_TRUE(reply["error"].get<std::string>().starts_with(error))
                << msg.substr(0, 80) << " -> " << reply;
        }
    }
    // At the limit a message is still read.
    std::string at_limit = padded + "\"}}";
    at_limit.insert(padded.size(), kMaxPageMessageBytes - at_limit.size(), 'a');
    ASSERT_EQ(at_limit.size(), kMaxPageMessageBytes);
    EXPECT_EQ(send(at_limit), json({{"ok", "0.1.0"}}));
}

TEST_F(Bridge, RepliesStayValidJsonWhateverTheWindowTitleHolds) {
    f.shell.window->spec.title = "Lumeno \xff AI \"quoted\"";
    json reply = send(message("window.title"));
    EXPECT_EQ(reply, json({{"ok", "Lumeno \xef\xbf\xbd AI \"quoted\""}}));
}

TEST_F(Bridge, PathHelpersFollowThePlatformsPaths) {
    struct Case {
        std::string cmd;
        json args;
        json reply;
    };
    const std::string cwd = path_text(std::filesystem::current_path());
#ifdef _WIN32
    const Case platform_cases[] = {
        {"path.basename", {{"path", "C:\\site\\index.html"}}, {{"ok", "index.html"}}},
        {"path.dirname", {{"path", "C:/site/index.html"}}, {{"ok", "C:/site"}}},
        {"path.is_absolute", {{"path", "C:site"}}, {{"ok", false}}},
        {"path.normalize", {{"path", "C:/a//b/./c/../"}}, {{"ok", "C:\\a\\b\\"}}},
        {"path.join", {{"paths", {"a", "", "../b", "c"}}}, {{"ok", "b\\c"}}},
        {"path.resolve", {{"paths", {"D:\\srv", "site", "../logs"}}}, {{"ok", "D:\\srv\\logs"}}},
        {"path.resolve", {{"paths", {"x"}}}, {{"ok", cwd + "\\x"}}},
    };
#else
    const Case platform_cases[] = {
        {"path.basename", {{"path", "/srv/site/index.html"}}, {{"ok", "index.html"}}},
        {"path.dirname", {{"path", "/srv/site/index.html"}}, {{"ok", "/srv/site"}}},
        {"path.is_absolute", {{"path", "C:\\site"}}, {{"ok", false}}},
        {"path.normalize", {{"path", "/a//b/./c/../"}}, {{"ok", "/a/b/"}}},
        {"path.join", {{"paths", {"a", "", "../b", "c"}}}, {{"ok", "b/c"}}},
        {"path.resolve", {{"paths", {"/srv", "site", "../logs"}}}, {{"ok", "/srv/logs"}}},
        {"path.resolve", {{"paths", {"x"}}}, {{"ok", cwd + "/x"}}},
    };
#endif
    const Case cases[] = {
        {"path.basename", {{"path", "index.html"}, {"suffix", ".html"}}, {{"ok", "index"}}},
        {"path.extname", {{"path", "archive.tar.gz"}}, {{"ok", ".gz"}}},
        {"path.join", {{"paths", json::array()}}, {{"ok", "."}}},
        {"path.basename",
         json::object(),
         {{"error", "path.basename: argument path must be a string"}}},
        {"path.dirname",
         {{"path", 7}},
         {{"error", "path.dirname: argument path must be a string"}}},
        {"path.basename",
         {{"path", "a"}, {"suffix", true}},
         {{"error", "path.basename: argument suffix must be a string"}}},
        {"path.join",
         {{"paths", {"a", 1}}},
         {{"error", "path.join: argument paths must be an array of strings"}}},
        {"path.resolve",
         {{"paths", "/a"}},
         {{"error", "path.resolve: argument paths must be an array of strings"}}},
    };
    for (const Case& c : platform_cases)
        EXPECT_EQ(send(message(c.cmd, c.args)), c.reply) << c.cmd << c.args;
    for (const Case& c : cases) EXPECT_EQ(send(message(c.cmd, c.args)), c.reply) << c.cmd << c.args;
}

// The folder rules themselves are the user-folder tests'; here the bridge
// asks the platform's and answers for the unknown.
TEST(PageBridgeFolders, WellKnownFoldersByThePlatformsRules) {
    fakes::FakeApp f;
    auto ask = [&](const AppFacts& facts, const std::string& which) {
        App app(AppServices{f.shell, f.autostart, f.opener, f.dialogs, f.spawner, f.ports, f.random,
                            f.tray},
                facts);
        return json::parse(handle_page_message(
            app, "main", kSplash, message("path.resolve_directory", {{"directory", which}})));
    };
#ifdef _WIN32
    AppFacts facts{.data_dir = "C:\\Users\\ana\\AppData\\Roaming\\com.kestrova.ai.desktop",
                   .environment = {"USERPROFILE=C:\\Users\\ana", "LOCALAPPDATA=C:/Users/ana/AppData/Local/"},
                   .os_version = "Windows 10.0.19045",
                   .environment_ignores_case = true};
    const std::pair<std::string, json> cases[] = {
        {"home", {{"ok", "C:\\Users\\ana"}}},
        {"cache", {{"ok", "C:\\Users\\ana\\AppData\\Local"}}},
        {"app_data", {{"ok", "C:\\Users\\ana\\AppData\\Roaming\\com.kestrova.ai.desktop"}}},
#else
    AppFacts facts{.data_dir = "/home/ana/.local/share/com.kestrova.ai.desktop",
                   .environment = {"HOME=/home/ana/", "XDG_CACHE_HOME=/var/cache/ana/"},
                   .os_version = "Linux 6.1.0"};
    const std::pair<std::string, json> cases[] = {
        {"home", {{"ok", "/home/ana"}}},
        {"cache", {{"ok", "/var/cache/ana"}}},
        {"app_data", {{"ok", "/home/ana/.local/share/com.kestrova.ai.desktop"}}},
#endif
        {"downloads", {{"error", "path.resolve_directory: unknown directory downloads"}}},
    };
    for (const auto& [which, reply] : cases) EXPECT_EQ(ask(facts, which), reply) << which;

    AppFacts bare{.environment = {"PATH=/usr/bin"}};
    for (const char* which : {"home", "config", "app_data"}) {
        EXPECT_EQ(ask(bare, which), json({{"error", std::string("path.resolve_directory: the ") +
                                                        which + " directory is not known"}}));
    }

    App app(AppServices{f.shell, f.autostart, f.opener, f.dialogs, f.spawner, f.ports, f.random,
                        f.tray},
            facts);
    EXPECT_EQ(json::parse(handle_page_message(app, "main", kSplash, message("app.platform_version"))),
              json({{"ok", *facts.os_version}}));
}

}  // namespace
}  // namespace tamri
