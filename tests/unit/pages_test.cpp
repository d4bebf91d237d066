#include "config/pages.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace tamri {
namespace {

TEST(PageHost, AnswersOurPagesAndNothingElse) {
    const std::optional<EmbeddedPage> splash = find_embedded_page(kSplashPagePath);
    ASSERT_TRUE(splash);
    ASSERT_FALSE(splash->content.empty());
    EXPECT_EQ(answer_page_request(splash_page_url()).status, 200);

    struct Case {
        const char* url;
        bool found;
    };
    const Case cases[] = {
        {"tamri://desktop.invalid/index.html", true},
        {"TAMRI://desktop.invalid/index.html", true},  // the scheme is case-insensitive
        {"tamri://desktop.invalid/index.html?x=1#top", true},
        {"tamri://desktop.invalid/", false},
        {"tamri://desktop.invalid/INDEX.html", false},
        {"tamri://desktop.invalid/index.html/", false},
        {"tamri://desktop.invalid/%69ndex.html", false},
        {"tamri://desktop.invalid/a/../index.html", true},  // dot segments resolve first
        {"tamri://DESKTOP.invalid/index.html", false},     // an opaque host keeps its case
        {"tamri://desktop.invalid:80/index.html", false},
        {"tamri://user@desktop.invalid/index.html", false},
        {"tamri://other.invalid/index.html", false},
        {"tamri://desktop.invalid.example/index.html", false},
        {"tamri:/index.html", false},
        {"http://desktop.invalid/index.html", false},
        {"https://127.0.0.1/index.html", false},
        {"not a url", false},
        {"", false},
    };
    for (const Case& c : cases) {
        PageAnswer a = answer_page_request(c.url);
        if (c.found) {
            EXPECT_EQ(a.status, 200) << c.url;
            EXPECT_EQ(a.reason, "OK") << c.url;
            EXPECT_EQ(a.mime_type, "text/html") << c.url;
            EXPECT_EQ(a.content.data(), splash->content.data()) << c.url;
            EXPECT_EQ(a.content.size(), splash->content.size()) << c.url;
        } else {
            EXPECT_EQ(a.status, 404) << c.url;
            EXPECT_EQ(a.reason, "Not Found") << c.url;
            EXPECT_TRUE(a.content.empty()) << c.url;
        }
    }
}

// The windows show this colour before the page paints; were it not the
// page's own, every start would flash a second colour.
TEST(PageHost, SplashBackgroundIsThePagesOwn) {
    const std::optional<EmbeddedPage> splash = find_embedded_page(kSplashPagePath);
    ASSERT_TRUE(splash);
    const std::string page(splash->content.begin(), splash->content.end());
    char rule[32];
    std::snprintf(rule, sizeof rule, "background:#%02x%02x%02x;", kSplashBackground.red,
                  kSplashBackground.green, kSplashBackground.blue);
    EXPECT_NE(page.find(std::string("html,body{margin:0;height:100%;") + rule), std::string::npos)
        << rule;
}

// Our page with "Reload" is served under our own address, so the shell
// answers its commands; each button asks for its own.
TEST(PageHost, RecoveryPageIsOursAndAsksTheShellToGoBack) {
    EXPECT_EQ(recovery_page_url(), "tamri://desktop.invalid/recovery.html");
    PageAnswer a = answer_page_request(recovery_page_url());
    ASSERT_EQ(a.status, 200);
    EXPECT_EQ(a.mime_type, "text/html");
    const std::string page(a.content.begin(), a.content.end());
    EXPECT_NE(page.find("id=\"reload\" type=\"button\">Reload</button>"), std::string::npos);
    EXPECT_NE(
        page.find("id=\"safe\" type=\"button\">Reload without graphics acceleration</button>"),
        std::string::npos);
    EXPECT_NE(page.find("ask(\"reload\", \"shell.reload_shown_page\")"), std::string::npos);
    EXPECT_NE(page.find("ask(\"safe\", \"shell.reload_without_graphics_acceleration\")"),
              std::string::npos);
    EXPECT_NE(page.find("background:#080d18"), std::string::npos);
}

// The splash page holds the two buttons the shell shows when it cannot keep
// the engine running, hidden until then, each asking for its command.
TEST(PageHost, SplashPageHasTheEngineButtonsHidden) {
    PageAnswer a = answer_page_request(splash_page_url());
    ASSERT_EQ(a.status, 200);
    const std::string page(a.content.begin(), a.content.end());
    EXPECT_NE(page.find("<div id=\"actions\" hidden>"), std::string::npos);
    EXPECT_NE(page.find(">Restart</button>"), std::string::npos);
    EXPECT_NE(page.find(">Open log folder</button>"), std::string::npos);
    EXPECT_NE(page.find("\"shell.restart_engine\""), std::string::npos);
    EXPECT_NE(page.find("\"shell.open_log_folder\""), std::string::npos);
}

}  // namespace
}  // namespace tamri
